# GLY (aminoacids.rtp GLY)
# GROMOS 43A1 topology written by data/make_gromos.py from gromacs-data
#
# name    type      charge   * number set 1     set 2     set 3
#
#
//NAME
 N       N         -0.28000   5     -0.28000  0.00000   
 H       H         0.28000    18    0.28000   0.00000   
 CA      CH2       0.00000    13    0.00000   0.00000   
 C       C         0.38000    11    0.38000   0.00000   
 O       O         -0.38000   1     -0.38000  0.00000   
//BOND
 N        H         2
 N        CA        20
 CA       C         26
 C        O         4
 C       +N         9
//ANGLE
-C        N        H       31
 H        N        CA      17
-C        N        CA      30
 N        CA       C       12
 CA       C       +N       18
 CA       C        O       29
 O        C       +N       32
//IMPROPER
 N       -C        CA       H       1
 C        CA      +N        O       1
//TORSION
-CA      -C        N        CA      4
-C        N        CA       C       19
 N        CA       C       +N       20
