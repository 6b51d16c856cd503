#!/bin/sh
# Installs what a fresh Debian machine lacks to build and test Lumbrel:
# the i686 MinGW-w64 cross compiler, 32-bit Wine and its fonts, Xvfb, the IPA
# Japanese fonts, the GoogleTest sources, what packs the release zip and the
# browser the timeline page's test uses.
# Skips everything that is already there.
set -eu

need=""
have_pkg() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

sudo_cmd=""
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd="sudo"
fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo_cmd dpkg --add-architecture i386
fi

# fonts-wine: Wine's own fonts (Marlett draws the title bar's buttons), which
# a no-recommends install of wine leaves out. zip and cmark-gfm (Markdown to
# HTML) make the release zip.
for pkg in cmake make g++-mingw-w64-i686-posix mingw-w64 wine wine32:i386 wine64 fonts-wine \
           xvfb xauth x11-utils imagemagick fonts-ipafont-gothic googletest locales zip cmark-gfm; do
    have_pkg "$pkg" || need="$need $pkg"
done

# The timeline page's test looks at it in a real browser: Debian's Chromium,
# driven through its chromedriver by Debian's Selenium.
for pkg in chromium chromium-driver python3-selenium; do
    have_pkg "$pkg" || need="$need $pkg"
done

if [ -n "$need" ]; then
    echo "Installing:$need"
    $sudo_cmd apt-get update
    # shellcheck disable=SC2086
    $sudo_cmd env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $need
fi

# Generating the ja_JP.UTF-8 locale only silences the shell's setlocale warning;
# Wine picks code page 932 from LC_ALL either way.
if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
    if [ -f /etc/locale.gen ]; then
        $sudo_cmd sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen
        grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen ||
            echo 'ja_JP.UTF-8 UTF-8' | $sudo_cmd tee -a /etc/locale.gen >/dev/null
        $sudo_cmd locale-gen >/dev/null 2>&1 || true
    fi
fi

# LumbrelBatch /pipeline's end-to-end test: gitlab-ci-local runs the GitLab
# pipeline it writes (4.70.1 is the newest that runs on Node.js 20; it needs
# rsync and git), action-validator checks the GitHub workflow, and the Azure
# Pipelines language service the Azure file; the test reads the GitLab files
# with PyYAML. Node.js and npm come with the machine; Debian's are taken where
# they do not.
pipeline_need=""
for pkg in rsync git python3-yaml; do
    have_pkg "$pkg" || pipeline_need="$pipeline_need $pkg"
done
command -v npm >/dev/null 2>&1 || pipeline_need="$pipeline_need nodejs npm"
if [ -n "$pipeline_need" ]; then
    echo "Installing:$pipeline_need"
    $sudo_cmd apt-get update
    # shellcheck disable=SC2086
    $sudo_cmd env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $pipeline_need
fi
npm_need=""
for spec in gitlab-ci-local@4.70.1 @action-validator/cli@0.6.0 @action-validator/core@0.6.0 \
            azure-pipelines-language-service@0.9.2; do
    name=${spec%@*}
    version=${spec##*@}
    grep -q "\"version\": \"$version\"" "$(npm root -g)/$name/package.json" 2>/dev/null || npm_need="$npm_need $spec"
done
if [ -n "$npm_need" ]; then
    echo "Installing from npm:$npm_need"
    # shellcheck disable=SC2086
    $sudo_cmd npm install -g --no-fund --no-audit $npm_need
fi
