; The Windows installer: the portable folder's files into Program Files for every user of the PC,
; a Start-menu entry for the console, and an uninstaller listed in Add/Remove Programs
; ("Aplikacje i funkcje"). scripts/windows-package.sh runs makensis with:
;   VERSION    the program's version, e.g. 2.7.0
;   FILES      the File commands that install the portable folder's files, and
;   UNFILES    the Delete and RMDir commands that remove them again
;   SIZE_KB    their size, for Add/Remove Programs
;   ICON       packaging/windows/czasomir.ico
;   OUTFILE    the installer to write
; The uninstaller removes what the installer wrote and nothing else: never the folder's other
; contents, nor the settings file c:\z.cf.

Unicode true
; A 64-bit installer: it writes to the 64-bit Program Files and registry, and runs where only
; 64-bit programs do (Wine's wine64).
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!include MUI2.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Czasomir"

Name "Czasomir ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Czasomir"
RequestExecutionLevel admin
BrandingText "Czasomir ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1045 "ProductName" "Czasomir"
VIAddVersionKey /LANG=1045 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1045 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1045 "FileDescription" "Czasomir ${VERSION} (instalator)"
VIAddVersionKey /LANG=1045 "CompanyName" "Czasomir"
VIAddVersionKey /LANG=1045 "LegalCopyright" "Czasomir"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
; No "start the console now" on the last page: started from here it would run as the administrator
; who installed it, and a settings file it saved then would be the administrator's, which the
; user's own console could not replace.

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Polish"

; For all users: the common Start menu and the machine's own registry.
Function .onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

Function un.onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

Section
  !include "${FILES}"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ; The shortcut starts the console in its own folder, with the icon of its own file.
  SetOutPath "$INSTDIR"
  CreateShortcut "$SMPROGRAMS\Czasomir.lnk" "$INSTDIR\czasomir.exe" "" "$INSTDIR\czasomir.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Czasomir"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Czasomir"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\czasomir.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

Section Uninstall
  Delete "$SMPROGRAMS\Czasomir.lnk"
  !include "${UNFILES}"
  Delete "$INSTDIR\Uninstall.exe"
  ; Only when empty: whatever else the user put there stays.
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
