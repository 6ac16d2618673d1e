; The installer of the Windows program, made by make-packages (makensis) from the portable
; folder. It installs for the current user without administrator rights, into
; %LOCALAPPDATA%\Programs\pokopon: the program writes pokopon.ini beside itself, so its folder
; must be one the user may write to. Uninstalling removes, by name, the files installed and
; leaves what the family made there: pokopon.ini and the mp3 files they added to music\.
;
; Defines given by make-packages: VERSION (as shown), VERSION4 (four numbers), OUTFILE,
; INSTALL_LIST and UNINSTALL_LIST (generated File and Delete lines, one per shipped file), and
; COMPRESSOR when POKOPON_NSIS_COMPRESSOR is set.

; A 64-bit installer for the 64-bit program; it also runs where Windows' 32-bit layer is absent
; (as in a 64-bit-only Wine).
Target amd64-unicode
; COMPRESSOR lets the tests trade size for a minute less of making it.
!ifndef COMPRESSOR
  !define COMPRESSOR lzma
!endif
SetCompressor /SOLID ${COMPRESSOR}
RequestExecutionLevel user
ManifestDPIAware true

!include "MUI2.nsh"
!include "FileFunc.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\pokopon"
; The name a family sees in the Start menu and the list of apps, as in the Linux menu.
!define TITLE "ポコポン かぞえっこ"

Name "${TITLE}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\pokopon"
BrandingText "pokopon ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION4}"
VIAddVersionKey /LANG=0 "ProductName" "pokopon"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "pokopon ${VERSION} setup"
VIAddVersionKey /LANG=0 "LegalCopyright" "the pokopon developers"

!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION startPlayer
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The first language is the one used when Windows' own is neither.
!insertmacro MUI_LANGUAGE "Japanese"
!insertmacro MUI_LANGUAGE "English"

Section "pokopon"
  ; An earlier version goes first, by its own list, so that no file it had and this one has
  ; not stays behind for good; the family's files stay, as on uninstalling.
  IfFileExists "$INSTDIR\Uninstall.exe" 0 +2
    ExecWait '"$INSTDIR\Uninstall.exe" /S _?=$INSTDIR'
  !include "${INSTALL_LIST}"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ; The shortcut's working folder is the current output folder: the install folder, where
  ; the program finds music, key.wav and its help text.
  SetOutPath "$INSTDIR"
  CreateShortcut "$SMPROGRAMS\${TITLE}.lnk" "$INSTDIR\pokopon.exe"

  ; The per-user entry of Windows' list of installed apps.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${TITLE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "pokopon"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\pokopon.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function startPlayer
  SetOutPath "$INSTDIR"
  Exec '"$INSTDIR\pokopon.exe"'
FunctionEnd

Section "Uninstall"
  ; By name only: a folder that still holds something (pokopon.ini, an added mp3) stays.
  !include "${UNINSTALL_LIST}"
  Delete "$SMPROGRAMS\${TITLE}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
