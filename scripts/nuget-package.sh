#!/usr/bin/env bash
# nuget-package.sh NAME VERSION SHA512 [VARIABLE]: fetches one of Microsoft's
# SDK packages that the Windows build compiles against (WebView2's, the
# Windows SDK's headers) at a pinned version, checks the package file against
# its pinned SHA-512 (Base64, as NuGet writes it), and prints the folder it is
# unpacked in. The packages are kept in the user's cache folder, never in the
# tree. Where VARIABLE names an unpacked package folder, that folder is used
# as it is and nothing is fetched.
set -euo pipefail

name=$1 version=$2 sha512=$3 variable=${4:-}
if [ -n "$variable" ] && [ -n "${!variable:-}" ]; then
  [ -d "${!variable}" ] || { echo "nuget-package.sh: $variable=${!variable} is not a folder" >&2; exit 1; }
  realpath "${!variable}"
  exit 0
fi

lower=${name,,}
cache="${XDG_CACHE_HOME:-$HOME/.cache}/kavrin/nuget"
folder="$cache/$lower/$version"
package="$folder/$lower.$version.nupkg"

verified() {
  [ -f "$package" ] && [ "$(openssl dgst -sha512 -binary "$package" | base64 -w0)" = "$sha512" ]
}

mkdir -p "$cache"
# One restore at a time per machine: two checkouts asking at once share it.
exec 8>"$cache/lock"
flock 8
if ! verified; then
  if ! command -v dotnet >/dev/null; then
    echo "nuget-package.sh: $name $version needs the .NET SDK (dotnet) to fetch it;" \
      "install it, or set ${variable:-a variable that names} to an unpacked package folder" >&2
    exit 1
  fi
  rm -rf "$folder"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  # A throw-away project that only downloads the package: the SDK's own
  # restore, against the NuGet source that the machine's configuration names.
  cat >"$work/fetch.csproj" <<EOF
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup><TargetFramework>netstandard2.0</TargetFramework></PropertyGroup>
  <ItemGroup><PackageDownload Include="$name" Version="[$version]" /></ItemGroup>
</Project>
EOF
  DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 \
    dotnet restore "$work/fetch.csproj" --packages "$work/packages" >"$work/restore.log" 2>&1 ||
    { cat "$work/restore.log" >&2; exit 1; }
  mkdir -p "$(dirname "$folder")"
  mv "$work/packages/$lower/$version" "$folder"
  if ! verified; then
    echo "nuget-package.sh: $name $version does not match its pinned SHA-512" >&2
    rm -rf "$folder"
    exit 1
  fi
fi
echo "$folder"
