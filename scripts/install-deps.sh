#!/usr/bin/env bash
# Installs the Debian packages Velto needs to build, run and test, and nothing when all
# are present. Run as root or with sudo available.
set -euo pipefail

packages=(
    # build
    cmake ninja-build g++ ccache pkg-config
    # build: the faster linker, used when present (cmake/BuildSpeed.cmake)
    mold
    qt6-base-dev qt6-base-dev-tools libssl-dev
    qt6-pdf-dev
    # build: unpacking compressed SVGs (.svgz) to check what they link to before drawing them
    zlib1g-dev
    # build and run: the chat-completions client (QtNetwork is part of qt6-base-dev)
    libqt6network6
    # tests: the scripted chat server the AI tests talk to on 127.0.0.1
    qt6-httpserver-dev qt6-websockets-dev
    # run: display plugins, MIME database, fonts for what is drawn
    qt6-qpa-plugins shared-mime-info fonts-dejavu-core
    # run: file icons by MIME type; the SVG icon engine, since the theme's symbolic icons
    # (toolbar and card symbols) come only as SVG
    adwaita-icon-theme libqt6svg6
    # run: the freedesktop sound theme the transfer-done, text-copied and trash sounds come from
    sound-theme-freedesktop
    # tests: the real tools the tests compare against
    attr trash-cli util-linux
    # tests: a real case-insensitive disk, exFAT on a loop device through FUSE (as root)
    exfat-fuse exfatprogs
    # tests on a real display: an X server, a driver for keys and clicks, screenshots, window facts
    xvfb xdotool imagemagick x11-utils xclip
    # tests on a real display: a window manager, so windows are placed, framed and moved as on a desktop
    openbox
    # bench only: the peer tools bench/run measures against (walks, duplicates, hashing, search)
    gdu jdupes fdupes openssl coreutils findutils grep ripgrep fd-find
    # bench only: reads jdupes' JSON and Velto's groups to compare them whole
    jq
    # run: the desktop's file service, the one retry for trashes Velto may not do itself
    libglib2.0-bin
    # run: network shares of Connect to Server (smb, dav, ftp … through `gio mount`) and the
    # local folders that show them
    gvfs-backends gvfs-fuse
    # build and run: default applications of a file type (GIO)
    libglib2.0-dev
    # build and run: text recognition for the assistant, with the English data
    libtesseract-dev tesseract-ocr-eng
    # tests on a real display: reading text off a screenshot
    tesseract-ocr
    # run: the text of rich documents (Word, OpenDocument, RTF, HTML) through LibreOffice headless
    libreoffice-writer-nogui
    # run: the FileManager1 service on the session bus (QtDBus is part of qt6-base-dev); the
    # default file manager through xdg-mime; tests: a private session bus and gdbus calls
    libqt6dbus6 xdg-utils dbus-daemon
    # run: video thumbnails, one frame decoded by ffmpeg in a child process off the main thread
    # (the conversions need ffmpeg anyway; QtMultimedia would need an event loop per frame)
    ffmpeg
    # build and run: the preview panel's audio and video player (QtMultimedia, FFmpeg backend)
    qt6-multimedia-dev
    # run: every remote operation and transfer is one run of the OpenSSH client (ssh), with
    # ssh-keyscan and ssh-keygen for a new host key the person confirms; tests: a real sshd
    # on 127.0.0.1 with throw-away keys
    openssh-client openssh-server
    # tests: a WebDAV server on 127.0.0.1 for the share mount through gvfs
    rclone
    # run: conversions write TIFF and WebP through Qt's image plugins; HEIC through heif-enc
    qt6-image-formats-plugins libheif-examples
    # build and run: combining PDFs page by page (qpdf)
    libqpdf-dev
    # build and run: unpacking archives in-process (libarchive); tests compare with bsdtar
    libarchive-dev libarchive-tools
    # run: compressing (Info-ZIP zip), disk images and other formats (7-Zip); tests: unzip
    zip unzip 7zip
    # build and run: the music player's tags and artwork
    libtag1-dev
    # tests: a real MPRIS client that steers the music player over a private session bus
    playerctl
    # build and run: web mail, one Chromium-based view per account with its own persistent profile
    qt6-webengine-dev
)

missing=()
for p in "${packages[@]}"; do
    [[ $p == \#* ]] && continue
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ $status == "install ok installed" ]] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
