; HitTally's setup for Windows: a per-user install that needs no
; administrator, into the user's own programs folder, with the Start menu
; entries and the uninstall entry of that user alone.
;
; scripts/package-windows.sh builds it from the package's folder, passing:
;   VERSION      the program's version, four numbers (0.9.0.0)
;   PACKAGE      the package's folder, whose files are installed
;   LISTS        the folder holding install-files.nsh and uninstall-files.nsh,
;                the package's files one by one: the uninstaller removes
;                exactly what was installed, never a folder with what the
;                user may have put beside it
;   ICON         the program's icon (.ico)
;   INSTALLED_KB the installed size, for the uninstall entry
;   OUTFILE      where the setup is written
;
; The uninstaller asks before it removes the index and the corpora the
; results service keeps in %LOCALAPPDATA%\HitTally; run silently (/S) it
; keeps them unless /REMOVEDATA is given.

!ifndef VERSION | PACKAGE | LISTS | ICON | INSTALLED_KB | OUTFILE
  !error "makensis -DVERSION=… -DPACKAGE=… -DLISTS=… -DICON=… -DINSTALLED_KB=… -DOUTFILE=… (see scripts/package-windows.sh)"
!endif

Unicode true
; A 64-bit setup for a 64-bit program: it runs wherever the program does,
; and under a 64-bit Wine with no 32-bit part, as the checks here use.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define PRODUCT "ヒットタリー"
!define PUBLISHER "HitTally"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\HitTally"
; The results service keeps its data here, and the window and the service
; keep the owner's key in the same folder: Windows compares names without
; case, so %LOCALAPPDATA%\hittally, where the key is read, is this folder.
!define DATA_FOLDER "$LOCALAPPDATA\HitTally"
!define KEY_FILE "$LOCALAPPDATA\hittally\service-key"
; The Start menu entry that opens the results in the browser.
!define OPEN_ENTRY "ヒットタリーの結果をブラウザで開く"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\HitTally"
; A second install goes where the first one went.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "HitTally ${VERSION}"

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=1041 "ProductName" "HitTally"
VIAddVersionKey /LANG=1041 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1041 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1041 "FileDescription" "HitTally ${VERSION} のセットアップ"
VIAddVersionKey /LANG=1041 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1041 "LegalCopyright" "HitTally"

!include MUI2.nsh
!include FileFunc.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\HitTally.exe"
!define MUI_FINISHPAGE_RUN_TEXT "ヒットタリーを起動する"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Japanese"

Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "HitTally" SecProgram
  SectionIn RO
  !include "${LISTS}\install-files.nsh"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The Start menu entries of the Linux package's menu. The third opens the
  ; results in the browser: the results service with --open, which asks the
  ; service running for a link or serves itself (until 15 minutes pass with
  ; no request, as the window's service does). A console program, it gets
  ; a console window of its own from the Start menu; started minimised, that
  ; window never comes up, and the service lets go of it at once (it is the
  ; console's only process), so no window is left behind.
  CreateDirectory "$SMPROGRAMS\HitTally"
  CreateShortcut "$SMPROGRAMS\HitTally\ヒットタリー.lnk" "$INSTDIR\HitTally.exe" "" "$INSTDIR\HitTally.exe" 0
  CreateShortcut "$SMPROGRAMS\HitTally\ヒットタリーの検索対象.lnk" "$INSTDIR\hittally-sources.exe" "" \
    "$INSTDIR\hittally-sources.exe" 0
  CreateShortcut "$SMPROGRAMS\HitTally\${OPEN_ENTRY}.lnk" "$INSTDIR\hittally-results-service.exe" \
    "--open --idle-exit 900" "$INSTDIR\HitTally.exe" 0 SW_SHOWMINIMIZED

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$\"$INSTDIR\HitTally.exe$\",0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" "$\"$INSTDIR\uninstall.exe$\""
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" "$\"$INSTDIR\uninstall.exe$\" /S"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${INSTALLED_KB}
SectionEnd

; Whether the index and the corpora go too: asked when the uninstaller shows
; itself; silently only with /REMOVEDATA, since building an index again can
; take hours and a script that uninstalls to upgrade should not cost that.
Function un.RemoveData
  ${un.GetParameters} $R0
  ClearErrors
  ${un.GetOptions} $R0 "/REMOVEDATA" $R1
  IfErrors 0 remove
  MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 \
    "検索の索引と取り込んだコーパスも削除しますか？$\r$\n$\r$\n${DATA_FOLDER}\index$\r$\n${DATA_FOLDER}\corpora$\r$\n$\r$\n「いいえ」を選ぶと残り、もう一度インストールしたときにそのまま使えます。" \
    /SD IDNO IDYES remove
  Return
  remove:
  ; Never a removal under an empty folder name: the paths would then start
  ; at the root of the drive.
  StrCmp $LOCALAPPDATA "" done
  RMDir /r "${DATA_FOLDER}\index"
  RMDir /r "${DATA_FOLDER}\corpora"
  done:
FunctionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\HitTally\ヒットタリー.lnk"
  Delete "$SMPROGRAMS\HitTally\ヒットタリーの検索対象.lnk"
  Delete "$SMPROGRAMS\HitTally\${OPEN_ENTRY}.lnk"
  RMDir "$SMPROGRAMS\HitTally"

  !include "${LISTS}\uninstall-files.nsh"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: what the user put there stays, and the folder with it.
  RMDir "$INSTDIR"

  ; The owner's key belongs to this installation; the folder it is in goes
  ; only when nothing else is left in it.
  StrCmp $LOCALAPPDATA "" keyDone
  Delete "${KEY_FILE}"
  keyDone:
  Call un.RemoveData
  StrCmp $LOCALAPPDATA "" dataDone
  RMDir "${DATA_FOLDER}"
  dataDone:

  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
