# SPDX-License-Identifier: MIT
# Whole-process time against input size for the realistic corpora, with
# `cat` of the same file as the floor. Both axes are logarithmic: a linear
# cost is a line of slope one, and the start-up cost shows at the left.
#
#   gnuplot -e "datafile='realistic.dat'; outfile='realistic.png'" plot.gp
#
# datafile columns: input bytes, tarn-clean median ms, cat median ms.
if (!exists("datafile")) datafile = 'realistic.dat'
if (!exists("outfile")) outfile = 'realistic.png'

set terminal pngcairo size 800,500 font ",10"
set output outfile
set title "tarn-clean clean --protocol 1: median wall time against input size"
set xlabel "input size (KiB)"
set ylabel "median wall time (ms)"
set logscale xy
set grid xtics ytics mxtics mytics
set key top left
set format x "%g"
set format y "%g"

plot datafile using ($1 / 1024):2 with linespoints pointtype 7 title "tarn-clean", \
     datafile using ($1 / 1024):3 with linespoints pointtype 5 title "cat (process floor)"
