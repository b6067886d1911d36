# Lists a directory: the one given as the parameter, else the current one.
ls -la "${1:-.}" | more
if [ -t 0 ]; then
    printf '\nPress Enter to return to Dorvek. '
    read -r _
fi
