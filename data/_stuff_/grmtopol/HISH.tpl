# HISH (aminoacids.rtp HISH)
# GROMOS 43A1 topology written by data/make_gromos.py from gromacs-data
#
# name    type      charge   * number set 1     set 2     set 3
#
#
//NAME
 N       N         -0.28000   5     -0.28000  0.00000   
 H       H         0.28000    18    0.28000   0.00000   
 CA      CH1       0.00000    12    0.00000   0.00000   
 CB      CH2       0.00000  * 13    0.00000   0.00000   
 CG      C         -0.05000 * 11    -0.05000  0.00000   
 ND1     NR        0.38000  * 8     0.38000   0.50000   
 HD1     H         0.30000  * 18    0.30000   0.00000   
 CD2     CR1       0.00000  * 16    0.00000   0.00000   
 CE1     CR1       -0.24000 * 16    -0.24000  0.00000   
 NE2     NR        0.31000  * 8     0.31000   0.50000   
 HE2     H         0.30000  * 18    0.30000   0.00000   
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
 CG       ND1       9
 CG       CD2       9
 ND1      HD1       2
 ND1      CE1       9
 CD2      NE2       9
 CE1      NE2       9
 NE2      HE2       2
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
 CB       CG       ND1     36
 CB       CG       CD2     36
 ND1      CG       CD2     6
 CG       ND1      HD1     35
 CG       ND1      CE1     6
 HD1      ND1      CE1     35
 CG       CD2      NE2     6
 ND1      CE1      NE2     6
 CD2      NE2      CE1     6
 CD2      NE2      HE2     35
 CE1      NE2      HE2     35
//IMPROPER
 N       -C        CA       H       1
 C        CA      +N        O       1
 CA       N        C        CB      2
 CG       ND1      CD2      CB      1
 CD2      CG       ND1      CE1     1
 ND1      CG       CD2      NE2     1
 CG       ND1      CE1      NE2     1
 CG       CD2      NE2      CE1     1
 CD2      NE2      CE1      ND1     1
 ND1      CG       CE1      HD1     1
 NE2      CD2      CE1      HE2     1
//TORSION
-CA      -C        N        CA      4
-C        N        CA       C       19
 N        CA       C       +N       20
 N        CA       CB       CG      17
 CA       CB       CG       ND1     20
