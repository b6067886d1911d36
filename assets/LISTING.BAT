# Lists a directory: the one given as the parameter, else the user's home.
ls -la "${1:-$HOME}" | more
if [ -t 0 ]; then
    printf '\nPress Enter to return to Dorvek. '
    read -r _
fi
