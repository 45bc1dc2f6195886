# ARG (aminoacids.rtp ARG)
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
 CD      CH2       0.09000    13    0.09000   0.00000   
 NE      NE        -0.11000   10    -0.11000  0.00000   
 HE      H         0.24000    18    0.24000   0.00000   
 CZ      C         0.34000    11    0.34000   0.00000   
 NH1     NZ        -0.26000   9     -0.26000  0.50000   
 HH11    H         0.24000    18    0.24000   0.00000   
 HH12    H         0.24000    18    0.24000   0.00000   
 NH2     NZ        -0.26000   9     -0.26000  0.50000   
 HH21    H         0.24000    18    0.24000   0.00000   
 HH22    H         0.24000    18    0.24000   0.00000   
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
 CD       NE        20
 NE       HE        2
 NE       CZ        10
 CZ       NH1       10
 CZ       NH2       10
 NH1      HH11      2
 NH1      HH12      2
 NH2      HH21      2
 NH2      HH22      2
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
 CG       CD       NE      12
 CD       NE       HE      19
 HE       NE       CZ      22
 CD       NE       CZ      32
 NE       CZ       NH1     27
 NE       CZ       NH2     27
 NH1      CZ       NH2     27
 CZ       NH1      HH11    22
 CZ       NH1      HH12    22
 HH11     NH1      HH12    23
 CZ       NH2      HH21    22
 CZ       NH2      HH22    22
 HH21     NH2      HH22    23
//IMPROPER
 N       -C        CA       H       1
 C        CA      +N        O       1
 CA       N        C        CB      2
 NE       CD       CZ       HE      1
 CZ       NH1      NH2      NE      1
 NH1      HH11     HH12     CZ      1
 NH2      HH21     HH22     CZ      1
//TORSION
-CA      -C        N        CA      4
-C        N        CA       C       19
 N        CA       C       +N       20
 N        CA       CB       CG      17
 CA       CB       CG       CD      17
 CB       CG       CD       NE      17
 CG       CD       NE       CZ      19
 CD       NE       CZ       NH1     4
 NE       CZ       NH1      HH11    4
 NE       CZ       NH2      HH21    4
