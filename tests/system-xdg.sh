# Sourced by run-isolated.sh and e2e/lib.sh.
# system_xdg FOLDER: makes FOLDER/data and FOLDER/config, the system XDG folders a test sees in
# place of /usr/share and /etc/xdg, and sets XDG_DATA_DIRS_PRIVATE and XDG_CONFIG_DIRS_PRIVATE to
# them. The data folder shows everything of /usr/share (MIME database, icons, sounds, schemas, bus
# services) but the applications, whose default handlers differ from machine to machine; the
# configuration folder is empty for the same reason (mimeapps.list).
system_xdg() {
    local folder=$1
    mkdir -p "$folder/data" "$folder/config"
    # One process for all links: a test starts this on a busy machine.
    ln -s /usr/share/* "$folder/data/"
    rm -f "$folder/data/applications"
    XDG_DATA_DIRS_PRIVATE="$folder/data"
    XDG_CONFIG_DIRS_PRIVATE="$folder/config"
}
