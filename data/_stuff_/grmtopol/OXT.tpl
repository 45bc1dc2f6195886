# OXT: C-terminal COO- (aminoacids.c.tdb COO-)
# GROMOS 43A1 topology written by data/make_gromos.py from gromacs-data
#
# name    type      charge   * number set 1     set 2     set 3
#
#
//NAME
 OXT     OM        -0.63500   2     -0.63500  -0.50000  
//BOND
//ANGLE
//IMPROPER
//TORSION
