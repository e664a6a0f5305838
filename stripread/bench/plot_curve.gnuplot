# The noise and speed curves of stripread_curve's output as a PNG.
# Run: gnuplot -e "data='curve.txt'; output='curve.png'" stripread/bench/plot_curve.gnuplot
if (!exists("data")) data = 'curve.txt'
if (!exists("output")) output = 'curve.png'
set terminal pngcairo size 1200,480 font "sans,11"
set output output
set multiplot layout 1,2 title "stripread: share of the 216 library cards decoded exactly"
set grid
set key bottom right
set yrange [0:105]
set ylabel "cards decoded exactly (%)"

set title "White noise (signal and noise power over the strip)"
set xlabel "signal-to-noise ratio (dB)"
set xrange [0:20]
plot data index "noise_snr_db_default" using 1:($2*100) with linespoints title "default speed (4 samples a cell)", \
     data index "noise_snr_db_slower" using 1:($2*100) with linespoints title "-slower (8)", \
     data index "noise_snr_db_slowest" using 1:($2*100) with linespoints title "-slowest (12)"

set title "Swipe speed (default: 4 samples a cell at 48000 Hz)"
set xlabel "speed error (%)"
set xrange [*:*]
plot data index "speed_percent" using 1:($2*100) with linespoints title "constant speed error", \
     data index "ramp_percent_within_swipe" using 1:($2*100) with linespoints title "ramp within the swipe"
unset multiplot
