#!/usr/bin/env sh
# Checks the Windows build's import table: every DLL it imports ships with
# Windows (nothing needed beside the .exe), and none of them is USER32 or
# GDI32 or loads them (SHELL32 does): Windows calls no console handler of a
# process with USER32 loaded at logoff or shutdown, and the table being
# written would stay half-written.
#   check_exe_imports.sh OBJDUMP ReadZemlo.exe
set -eu
dlls=$("$1" -p "$2" | sed -n 's/^[[:space:]]*DLL Name: //p')
echo "imports: $(echo $dlls)"
for dll in $dlls; do
  case $(echo "$dll" | tr 'A-Z' 'a-z') in
    kernel32.dll|ntdll.dll|msvcrt.dll|advapi32.dll|ucrtbase.dll|api-ms-win-*) ;;
    shell32.dll|user32.dll|gdi32.dll)
      echo "imports $dll, which keeps logoff and shutdown from the console handler"
      exit 1 ;;
    *) echo "needs $dll beside the .exe"; exit 1 ;;
  esac
done
