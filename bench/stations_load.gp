# The chart of scripts/bench load: p99 of the write and lists written per second
# against the number of stations, on one server and on the cluster, for
# CrateListWriter and the bare C client. Columns as stations_load writes them.
set terminal pngcairo size 1000,420 font ",10"
set output out
set multiplot layout 1,2
set logscale x 2
set xtics (1, 4, 16, 64)
set xrange [0.8:80]
set xlabel "stations"
set key top left
set grid
set logscale y 10
set title "p99 of a write, Zapsat to commit (ms, log scale)"
plot data using 1:4 with linespoints title "one server, CrateListWriter", \
     data using 1:5 with linespoints dashtype 2 title "one server, bare client", \
     data using 1:8 with linespoints title "cluster via HAProxy, CrateListWriter", \
     data using 1:9 with linespoints dashtype 2 title "cluster via HAProxy, bare client"
unset logscale y
set yrange [0:*]
set key bottom right
set title "lists written per second"
plot data using 1:2 with linespoints title "one server, CrateListWriter", \
     data using 1:3 with linespoints dashtype 2 title "one server, bare client", \
     data using 1:6 with linespoints title "cluster via HAProxy, CrateListWriter", \
     data using 1:7 with linespoints dashtype 2 title "cluster via HAProxy, bare client"
unset multiplot
