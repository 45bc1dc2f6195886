# THR (aminoacids.rtp THR)
# GROMOS 43A1 topology written by data/make_gromos.py from gromacs-data
#
# name    type      charge   * number set 1     set 2     set 3
#
#
//NAME
 N       N         -0.28000   5     -0.28000  0.00000   
 H       H         0.28000    18    0.28000   0.00000   
 CA      CH1       0.00000    12    0.00000   0.00000   
 CB      CH1       0.15000    12    0.15000   0.00000   
 OG1     OA        -0.54800   3     -0.54800  0.00000   
 HG1     H         0.39800    18    0.39800   0.00000   
 CG2     CH3       0.00000    14    0.00000   0.00000   
 C       C         0.38000    11    0.38000   0.00000   
 O       O         -0.38000   1     -0.38000  0.00000   
//BOND
 N        H         2
 N        CA        20
 CA       C         26
 C        O         4
 C       +N         9
 CA       CB        26
 CB       OG1       17
 CB       CG2       26
 OG1      HG1       1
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
 CA       CB       OG1     12
 CA       CB       CG2     14
 OG1      CB       CG2     14
 CB       OG1      HG1     11
//IMPROPER
 N       -C        CA       H       1
 C        CA      +N        O       1
 CA       N        C        CB      2
 CB       OG1      CG2      CA      2
//TORSION
-CA      -C        N        CA      4
-C        N        CA       C       19
 N        CA       C       +N       20
 N        CA       CB       OG1     17
 CA       CB       OG1      HG1     12
