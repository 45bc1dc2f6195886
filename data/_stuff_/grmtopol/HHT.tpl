# HHT: N-terminal NH3+ (aminoacids.n.tdb NH3+)
# GROMOS 43A1 topology written by data/make_gromos.py from gromacs-data
#
# name    type      charge   * number set 1     set 2     set 3
#
#
//NAME
 H  2    H         0.24800    18    0.24800   0.00000   
3H       H         0.24800    18    0.24800   0.00000   
//BOND
 H  2    +N         2
3H       +N         2
//ANGLE
 H  2    +N       3H       9
3H       +N       +H       9
+H       +N        H  2    9
+CA      +N        H  2    10
+CA      +N       3H       10
//IMPROPER
//TORSION
 H  2    +N       +CA      +C       19
