# A short look at the system: kernel, running time, memory and disks.
uname -a
echo
uptime
echo
free -h
echo
df -h
if [ -t 0 ]; then
    printf '\nPress Enter to return to Dorvek. '
    read -r _
fi
