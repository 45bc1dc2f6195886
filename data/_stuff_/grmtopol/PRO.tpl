# PRO (aminoacids.rtp PRO)
# GROMOS 43A1 topology written by data/make_gromos.py from gromacs-data
#
# name    type      charge   * number set 1     set 2     set 3
#
#
//NAME
 N       N         0.00000    5     0.00000   0.00000   
 CA      CH1       0.00000    12    0.00000   0.00000   
 CB      CH2       0.00000    13    0.00000   0.00000   
 CG      CH2       0.00000    13    0.00000   0.00000   
 CD      CH2       0.00000    13    0.00000   0.00000   
 C       C         0.38000    11    0.38000   0.00000   
 O       O         -0.38000   1     -0.38000  0.00000   
//BOND
 N        CA        20
 CA       C         26
 C        O         4
 C       +N         9
 CA       CB        26
 CB       CG        26
 CG       CD        26
 CD       N         20
//ANGLE
-C        N        CA      30
 N        CA       C       12
 CA       C       +N       18
 CA       C        O       29
 O        C       +N       32
 N        CA       CB      12
 C        CA       CB      12
 CA       CB       CG      12
 CB       CG       CD      12
 CG       CD       N       12
 CD       N        CA      20
-C        N        CD      30
//IMPROPER
 N       -C        CA       CD      1
 C        CA      +N        O       1
 CA       N        C        CB      2
//TORSION
-CA      -C        N        CA      4
-C        N        CA       C       19
 N        CA       C       +N       20
 N        CA       CB       CG      17
 CA       CB       CG       CD      17
 CB       CG       CD       N       17
 CG       CD       N        CA      19
