# ASPH (aminoacids.rtp ASPH)
# GROMOS 43A1 topology written by data/make_gromos.py from gromacs-data
#
# name    type      charge   * number set 1     set 2     set 3
#
#
//NAME
 N       N         -0.28000   5     -0.28000  0.00000   
 H       H         0.28000    18    0.28000   0.00000   
 CA      CH1       0.00000    12    0.00000   0.00000   
 CB      CH2       0.00000    13    0.00000   0.00000   
 CG      C         0.53000    11    0.53000   0.00000   
 OD1     O         -0.38000   1     -0.38000  0.00000   
 OD2     OA        -0.54800   3     -0.54800  0.00000   
 HD2     H         0.39800    18    0.39800   0.00000   
 C       C         0.38000    11    0.38000   0.00000   
 O       O         -0.38000   1     -0.38000  0.00000   
//BOND
 N        H         2
 N        CA        20
 CA       C         26
 C        O         4
 C       +N         9
 CA       CB        26
 CB       CG        26
 CG       OD1       4
 CG       OD2       12
 OD2      HD2       1
//ANGLE
-C        N        H       31
 H        N        CA      17
-C        N        CA      30
 N        CA       C       12
 CA       C       +N       18
 CA       C        O       29
 O        C       +N       32
 N        CA       CB      12
 C        CA       CB      12
 CA       CB       CG      14
 CB       CG       OD1     29
 CB       CG       OD2     18
 OD1      CG       OD2     32
 CG       OD2      HD2     11
//IMPROPER
 N       -C        CA       H       1
 C        CA      +N        O       1
 CA       N        C        CB      2
 CG       OD1      OD2      CB      1
//TORSION
-CA      -C        N        CA      4
-C        N        CA       C       19
 N        CA       C       +N       20
 N        CA       CB       CG      17
 CA       CB       CG       OD2     20
 CB       CG       OD2      HD2     3
