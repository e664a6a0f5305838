# The noise and speed curves of stripread_curve's output as a PNG.
# Run: gnuplot -e "data='curve.txt'; output='curve.png'" stripread/bench/plot_curve.gnuplot
if (!exists("data")) data = 'curve.txt'
if (!exists("output")) output = 'curve.png'
set terminal pngcairo size 1200,480 font "sans,11"
set output output
set multiplot layout 1,2 title "stripread: share of the 216 library cards decoded exactly (solid) and given wrongly (dashed)"
set grid
set key center right
set yrange [0:105]
set ylabel "cards (%)"

set title "White noise (signal and noise power over the strip)"
set xlabel "signal-to-noise ratio (dB)"
set xrange [0:20]
plot data index "noise_snr_db_default" using 1:($2*100) with linespoints lc 1 title "default speed (4 samples a cell)", \
     data index "noise_snr_db_slower" using 1:($2*100) with linespoints lc 2 title "-slower (8)", \
     data index "noise_snr_db_slowest" using 1:($2*100) with linespoints lc 3 title "-slowest (12)", \
     data index "noise_snr_db_default" using 1:($3*100) with lines dt 2 lc 1 notitle, \
     data index "noise_snr_db_slower" using 1:($3*100) with lines dt 2 lc 2 notitle, \
     data index "noise_snr_db_slowest" using 1:($3*100) with lines dt 2 lc 3 notitle

set title "Swipe speed (default: 4 samples a cell at 48000 Hz)"
set xlabel "speed error (%)"
set xrange [*:*]
set key bottom right
plot data index "speed_percent" using 1:($2*100) with linespoints lc 1 title "constant speed error", \
     data index "ramp_percent_within_swipe" using 1:($2*100) with linespoints lc 2 title "ramp within the swipe", \
     data index "speed_percent" using 1:($3*100) with lines dt 2 lc 1 notitle
unset multiplot
