# GLUH (aminoacids.rtp GLUH)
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
 CG      CH2       0.00000    13    0.00000   0.00000   
 CD      C         0.53000    11    0.53000   0.00000   
 OE1     O         -0.38000   1     -0.38000  0.00000   
 OE2     OA        -0.54800   3     -0.54800  0.00000   
 HE2     H         0.39800    18    0.39800   0.00000   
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
 CG       CD        26
 CD       OE1       4
 CD       OE2       12
 OE2      HE2       1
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
 CB       CG       CD      14
 CG       CD       OE1     29
 CG       CD       OE2     18
 OE1      CD       OE2     32
 CD       OE2      HE2     11
//IMPROPER
 N       -C        CA       H       1
 C        CA      +N        O       1
 CA       N        C        CB      2
 CD       OE1      OE2      CG      1
//TORSION
-CA      -C        N        CA      4
-C        N        CA       C       19
 N        CA       C       +N       20
 N        CA       CB       CG      17
 CA       CB       CG       CD      17
 CB       CG       CD       OE2     20
 CG       CD       OE2      HE2     3
