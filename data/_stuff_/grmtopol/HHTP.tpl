# HHTP: N-terminal NH2+ of a proline (aminoacids.n.tdb PRO-NH2+)
# GROMOS 43A1 topology written by data/make_gromos.py from gromacs-data
#
# name    type      charge   * number set 1     set 2     set 3
#
#
//NAME
 H  2    H         0.40000    18    0.40000   0.00000   
3H       H         0.40000    18    0.40000   0.00000   
//BOND
 H  2    +N         2
3H       +N         2
//ANGLE
 H  2    +N       3H       9
+CA      +N        H  2    10
+CA      +N       3H       10
+CD      +N        H  2    10
+CD      +N       3H       10
//IMPROPER
//TORSION
+CD      +N       +CA      +C       19
