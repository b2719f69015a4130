; The Windows installer: the portable folder's files into Program Files for every user of the PC,
; a Start-menu entry for the console, and an uninstaller listed in Add/Remove Programs
; ("Aplikacje i funkcje"). scripts/windows-installer.sh runs makensis with:
;   VERSION       the program's version, e.g. 2.7.0
;   FILES         a file defining the macros CZAS_PACKED_FILES (each file of the portable folder:
;                 its folder, its path inside the installation, where it is packed from) and
;                 CZAS_PACKED_FOLDERS (its folders, deepest first)
;   SIZE_KB       their size, for Add/Remove Programs
;   ICON          packaging/windows/czasomir.ico
;   CONSOLE_MARK  the name of the mutex a running console holds (shell/runningmark.h)
;   OUTFILE       the installer to write
;
; The rules it keeps (docs/windows.md tells the users):
; - Nothing is replaced or removed while a console runs on the PC (it holds CONSOLE_MARK): the
;   user is asked to close it and try again (Retry/Cancel); a silent run ends at once with
;   ExitConsoleRunning. A file that something else holds (the simulator, a console older than the
;   mark) is found before anything changes, in the same way (ExitFileInUse).
; - A file that cannot be written or removed all the same is never passed over: the user may try
;   again, or the run ends as failed (ExitFileInUse). Success is reported only when every file is
;   in place, or gone. The installation is listed (uninstaller, Start-menu entry, list of apps)
;   before its files are copied, so that one that stopped half-way is found and replaced by the
;   next run; the uninstaller takes the list of apps' entry out last, for the same reason.
; - One installation per PC. The earlier one's folder is proposed; whether the new one goes there
;   (an upgrade) or elsewhere, the earlier one is first removed by its own uninstaller, so no file
;   of it is left behind and no second copy is orphaned (ExitEarlierNotRemoved when that fails).
; - The settings (c:\z.cf) and what each user's console remembers (%APPDATA%\Czasomir) are never
;   touched: neither lies in the installation's folder.
; - Each run's outcome is a line in the log %TEMP%\Czasomir-setup.log, and its exit status.
; The uninstaller removes what the installer wrote and nothing else: never the folder's other
; contents.

Unicode true
; A 64-bit installer: it writes to the 64-bit Program Files and registry, and runs where only
; 64-bit programs do (Wine's wine64).
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include "${FILES}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Czasomir"
!define LOG_FILE "$TEMP\Czasomir-setup.log"

; Exit statuses beyond NSIS's own (0 done, 1 cancelled by the user, 2 stopped by the installer).
!define ExitConsoleRunning 3     ; a console runs on the PC; nothing was changed
!define ExitFileInUse 4          ; a file could not be written or removed; the log says which, and
                                 ; whether anything had been changed by then
!define ExitEarlierNotRemoved 5  ; the earlier installation could not be removed; nothing installed

Name "Czasomir ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Czasomir"
; The earlier installation's folder is proposed (a 64-bit installer reads the 64-bit registry).
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
BrandingText "Czasomir ${VERSION}"
; A file that cannot be written is never skipped: the installer asks to try again or to stop.
AllowSkipFiles off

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

!define MUI_PAGE_CUSTOMFUNCTION_LEAVE ConfirmFolder
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Polish"

; The installation found at start (empty when there is none): its folder and version.
Var EarlierFolder
Var EarlierVersion

; What stands in the way of the run: what the user is told, and should the run end on it, the
; line for the log and the exit status (AskToRetry, Fail).
Var Problem
Var ProblemLine
Var ProblemStatus

; --- What the installer and the uninstaller share (each gets its own copy: UN is "" or "un.") ---
!macro SharedFunctions UN
  ; Writes the line on the stack to the details list and to the log, with the time and version.
  Function ${UN}Log
    Exch $0
    Push $1
    Push $2
    Push $3
    Push $4
    Push $5
    Push $6
    Push $7
    Push $8
    DetailPrint "$0"
    ${GetTime} "" "L" $2 $3 $4 $5 $6 $7 $8
    ClearErrors
    FileOpen $1 "${LOG_FILE}" a
    ${IfNot} ${Errors}
      FileSeek $1 0 END
      FileWriteUTF16LE /BOM $1 "$4-$3-$2 $6:$7:$8 Czasomir ${VERSION}: $0$\r$\n"
      FileClose $1
    ${EndIf}
    Pop $8
    Pop $7
    Pop $6
    Pop $5
    Pop $4
    Pop $3
    Pop $2
    Pop $1
    Pop $0
  FunctionEnd

  ; Ends the run as failed, with $ProblemLine in the log and $ProblemStatus as the exit status.
  Function ${UN}Fail
    Push "$ProblemLine (kod $ProblemStatus)"
    Call ${UN}Log
    SetErrorLevel $ProblemStatus
    Abort
  FunctionEnd

  ; Tells the user $Problem: Retry returns, to look again; Cancel fails the run. A silent
  ; run fails at once.
  Function ${UN}AskToRetry
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$Problem" /SD IDCANCEL IDRETRY +2
    Call ${UN}Fail
  FunctionEnd

  ; Returns when no console runs on the PC: each console, from any folder and of any user, holds
  ; the mutex CONSOLE_MARK while it runs. A mutex of another user's console may be closed to us
  ; (access denied, 5): it is there all the same.
  Function ${UN}EnsureNoConsole
    Push $0
    Push $1
    ${Do}
      System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${CONSOLE_MARK}") p .r0 ?e'
      Pop $1
      ${If} $0 P<> 0
        System::Call 'kernel32::CloseHandle(p r0)'
      ${ElseIf} $1 <> 5
        ${Break}
      ${EndIf}
      StrCpy $ProblemStatus ${ExitConsoleRunning}
      !ifdef __UNINSTALL__
        StrCpy $ProblemLine "Konsola Czasomir jest uruchomiona: odinstalowanie przerwane, nic nie zostało usunięte"
        StrCpy $Problem "Konsola Czasomir jest uruchomiona na tym komputerze (być może przez innego użytkownika).$\r$\n$\r$\nZamknij wszystkie okna konsoli i spróbuj ponownie. Anulowanie przerywa odinstalowanie; nic nie zostanie usunięte."
      !else
        StrCpy $ProblemLine "Konsola Czasomir jest uruchomiona: instalacja przerwana, nic nie zostało zmienione"
        StrCpy $Problem "Konsola Czasomir jest uruchomiona na tym komputerze (być może przez innego użytkownika).$\r$\n$\r$\nZamknij wszystkie okna konsoli i spróbuj ponownie. Anulowanie przerywa instalację; nic nie zostanie zmienione."
      !endif
      Call ${UN}AskToRetry
    ${Loop}
    Pop $1
    Pop $0
  FunctionEnd

  ; Returns when every file of the program in the folder on the stack (those that are there) may
  ; be replaced or removed: none is open in another program, nor read-only. Looked at before
  ; anything is changed, so that a file that cannot be touched stops the run with nothing done.
  Function ${UN}EnsureFilesFree
    Exch $R9
    Push $R8
    !insertmacro CZAS_PACKED_FILES CheckFileFree
    Pop $R8
    Pop $R9
  FunctionEnd
!macroend

; One file of EnsureFilesFree: opening it for writing fails when another program has it open (a
; running program's own files are always open) or when it is read-only.
!macro CheckFileFree FOLDER FILE SOURCE
  ${Do}
    ${IfNot} ${FileExists} "$R9\${FILE}"
      ${Break}
    ${EndIf}
    ClearErrors
    FileOpen $R8 "$R9\${FILE}" a
    ${IfNot} ${Errors}
      FileClose $R8
      ${Break}
    ${EndIf}
    StrCpy $ProblemStatus ${ExitFileInUse}
    !ifdef __UNINSTALL__
      StrCpy $ProblemLine "Plik $R9\${FILE} jest używany przez inny program albo tylko do odczytu: odinstalowanie przerwane, nic nie zostało usunięte"
      StrCpy $Problem "Plik „$R9\${FILE}” jest używany przez inny program (na przykład symulator zegarów albo konsolę Czasomir starszej wersji) albo jest tylko do odczytu.$\r$\n$\r$\nZamknij ten program i spróbuj ponownie. Anulowanie przerywa odinstalowanie; nic nie zostanie usunięte."
      Call un.AskToRetry
    !else
      StrCpy $ProblemLine "Plik $R9\${FILE} jest używany przez inny program albo tylko do odczytu: instalacja przerwana, nic nie zostało zmienione"
      StrCpy $Problem "Plik „$R9\${FILE}” jest używany przez inny program (na przykład symulator zegarów albo konsolę Czasomir starszej wersji) albo jest tylko do odczytu.$\r$\n$\r$\nZamknij ten program i spróbuj ponownie. Anulowanie przerywa instalację; nic nie zostanie zmienione."
      Call AskToRetry
    !endif
  ${Loop}
!macroend

!insertmacro SharedFunctions ""
!insertmacro SharedFunctions "un."

; --- The installer --------------------------------------------------------------------------

; For all users: the common Start menu and the machine's own registry. The earlier installation
; is the one the uninstall key names, if its uninstaller is still there.
Function .onInit
  SetShellVarContext all
  SetRegView 64
  ReadRegStr $EarlierFolder HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ReadRegStr $EarlierVersion HKLM "${UNINSTALL_KEY}" "DisplayVersion"
  ${IfNot} ${FileExists} "$EarlierFolder\Uninstall.exe"
    StrCpy $EarlierFolder ""
  ${EndIf}
FunctionEnd

; Another folder than the earlier installation's: the earlier one will be removed; the user says
; whether that is what was meant. (A silent run shows no pages: it removes it without asking.)
Function ConfirmFolder
  ${If} $EarlierFolder != ""
  ${AndIf} $EarlierFolder != $INSTDIR
    MessageBox MB_OKCANCEL|MB_ICONINFORMATION "Czasomir $EarlierVersion jest już zainstalowany w folderze „$EarlierFolder”.$\r$\n$\r$\nPrzed instalacją w folderze „$INSTDIR” zostanie stamtąd odinstalowany. Ustawienia (c:\z.cf) zostają.$\r$\n$\r$\nAby wybrać inny folder, anuluj." IDOK +2
    Abort
  ${EndIf}
FunctionEnd

; Removes the earlier installation with its own uninstaller, which then knows best what its
; version installed. Run with _?= it works in place and is waited for; an uninstaller older than
; this rule leaves itself behind then, and is removed here.
Function RemoveEarlier
  Push "Usuwanie wcześniejszej instalacji (Czasomir $EarlierVersion) z folderu $EarlierFolder"
  Call Log
  ClearErrors
  ExecWait '"$EarlierFolder\Uninstall.exe" /S _?=$EarlierFolder' $0
  ${If} ${Errors}
  ${OrIf} $0 <> 0
  ${OrIf} ${FileExists} "$EarlierFolder\czasomir.exe"
    ${If} $0 == ""
      StrCpy $0 "nie uruchomiono"
    ${EndIf}
    MessageBox MB_OK|MB_ICONSTOP "Nie udało się odinstalować wcześniejszej instalacji programu Czasomir z folderu „$EarlierFolder” (kod $0). Nic nie zostało zainstalowane.$\r$\n$\r$\nSzczegóły: ${LOG_FILE}" /SD IDOK
    StrCpy $ProblemStatus ${ExitEarlierNotRemoved}
    StrCpy $ProblemLine "Wcześniejsza instalacja w folderze $EarlierFolder nie została usunięta (jej deinstalator zakończył się kodem $0): instalacja przerwana"
    Call Fail
  ${EndIf}
  Delete "$EarlierFolder\Uninstall.exe"
  ${If} $EarlierFolder != $INSTDIR
    SetOutPath "$TEMP"
    RMDir "$EarlierFolder"
  ${EndIf}
FunctionEnd

; One file of the installation: written, or the user asked what to do.
!macro InstallFile FOLDER FILE SOURCE
  SetDetailsPrint none
  SetOutPath "$INSTDIR${FOLDER}"
  SetDetailsPrint lastused
  ${Do}
    ClearErrors
    File "${SOURCE}"
    ${IfNot} ${Errors}
      ${Break}
    ${EndIf}
    StrCpy $ProblemStatus ${ExitFileInUse}
    StrCpy $ProblemLine "Nie można zapisać pliku $INSTDIR\${FILE}: instalacja przerwana i niepełna, uruchom ją ponownie"
    StrCpy $Problem "Nie można zapisać pliku „$INSTDIR\${FILE}”: używa go inny program albo jest tylko do odczytu.$\r$\n$\r$\nZamknij ten program i spróbuj ponownie. Anulowanie przerywa instalację, która zostaje niepełna: uruchom ją wtedy jeszcze raz."
    Call AskToRetry
  ${Loop}
!macroend

Section
  Call EnsureNoConsole
  Push $INSTDIR
  Call EnsureFilesFree
  ${If} $EarlierFolder != ""
  ${AndIf} $EarlierFolder != $INSTDIR
    Push $EarlierFolder
    Call EnsureFilesFree
  ${EndIf}
  ${If} $EarlierFolder != ""
    Call RemoveEarlier
  ${EndIf}

  ; The uninstaller, the Start-menu entry and the list of apps' entry come first: an installation
  ; that stops half-way is listed, and the next run proposes its folder and removes what it left.
  SetOutPath "$INSTDIR"
  ClearErrors
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  ; The shortcut starts the console in its own folder, with the icon of its own file.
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
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONSTOP "Nie można zapisać deinstalatora, skrótu w menu Start albo wpisu na liście aplikacji. Instalacja jest niepełna: uruchom ją ponownie.$\r$\n$\r$\nSzczegóły: ${LOG_FILE}" /SD IDOK
    StrCpy $ProblemStatus ${ExitFileInUse}
    StrCpy $ProblemLine "Nie można zapisać deinstalatora, skrótu w menu Start albo wpisu na liście aplikacji: instalacja niepełna, uruchom ją ponownie"
    Call Fail
  ${EndIf}

  ; A file that cannot be replaced is skipped without a word of NSIS's own (and the error flag
  ; set): InstallFile asks instead.
  SetOverwrite try
  !insertmacro CZAS_PACKED_FILES InstallFile
  SetOverwrite on
  Push "Zainstalowano w folderze $INSTDIR"
  Call Log
SectionEnd

; --- The uninstaller ------------------------------------------------------------------------

Function un.onInit
  SetShellVarContext all
  SetRegView 64
  ; The folder as _?= gave it, without a closing backslash, to be compared with $EXEDIR.
  StrCpy $0 $INSTDIR "" -1
  ${If} $0 == "\"
    StrCpy $INSTDIR $INSTDIR -1
  ${EndIf}
FunctionEnd

; One file of the installation: removed, or the user asked what to do. A file that is not there
; is not an error.
!macro RemoveFile FOLDER FILE SOURCE
  ${Do}
    ClearErrors
    Delete "$INSTDIR\${FILE}"
    ${IfNot} ${Errors}
      ${Break}
    ${EndIf}
    StrCpy $ProblemStatus ${ExitFileInUse}
    StrCpy $ProblemLine "Nie można usunąć pliku $INSTDIR\${FILE}: odinstalowanie przerwane i niepełne, uruchom je ponownie"
    StrCpy $Problem "Nie można usunąć pliku „$INSTDIR\${FILE}”: używa go inny program albo jest tylko do odczytu.$\r$\n$\r$\nZamknij ten program i spróbuj ponownie. Anulowanie przerywa odinstalowanie, które zostaje niepełne: uruchom je wtedy jeszcze raz."
    Call un.AskToRetry
  ${Loop}
!macroend

; A folder of the installation, removed only when empty: whatever else the user put there stays.
!macro RemoveFolder FOLDER
  RMDir "$INSTDIR${FOLDER}"
!macroend

Section Uninstall
  Call un.EnsureNoConsole
  Push $INSTDIR
  Call un.EnsureFilesFree

  !insertmacro CZAS_PACKED_FILES RemoveFile
  ; The uninstaller itself. Started as Windows starts it, it runs from a copy in %TEMP% and removes
  ; the original here. Run in place (_?=, to be waited for), it cannot remove its own running file:
  ; whoever ran it so removes it afterwards, and the folder (the installer does, for an earlier
  ; installation).
  ${If} $EXEDIR != $INSTDIR
    !insertmacro RemoveFile "" "Uninstall.exe" ""
  ${EndIf}
  !insertmacro CZAS_PACKED_FOLDERS RemoveFolder
  SetOutPath "$TEMP"
  RMDir "$INSTDIR"
  ; The entries go last, once the files are gone: an uninstallation that stopped half-way can be
  ; run again from the list of apps.
  Delete "$SMPROGRAMS\Czasomir.lnk"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  Push "Odinstalowano z folderu $INSTDIR"
  Call un.Log
SectionEnd
