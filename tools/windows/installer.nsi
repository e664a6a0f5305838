; The Windows installer of the MIDI data toolkit, made by tools/windows/make-installer from the
; folder the zip holds. It takes from the command line of makensis:
;   STAGE     the folder whose files are installed
;   VERSION   the toolkit's version
;   OUTFILE   the installer to write
;   FILES     a generated script of File commands, one for each file of the folder
;   UNFILES   the generated Delete and RMDir commands that remove exactly those files again
; Installed for the current user (no administrator needed) into
; %LOCALAPPDATA%\Programs\MIDI data toolkit, its uninstaller registered under HKCU; started
; elevated, for all users into Program Files, registered under HKLM. /CurrentUser and
; /AllUsers choose either way; /S installs and uninstalls without a window.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define PRODUCT "MIDI data toolkit"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\midi-data-toolkit"
; The wizard's Start-menu entry, in either language: the uninstaller removes both names, as it
; may speak another language than the installer did.
!define WIZARD_LINK_EN "MIDI Firmware Upgrade.lnk"
!define WIZARD_LINK_JA "MIDI 音源バージョンアップ.lnk"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"

!define MUI_ICON "${STAGE}/icons/upgrade.ico"
!define MUI_UNICON "${STAGE}/icons/upgrade.ico"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\upgrade.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"

LangString WizardLink ${LANG_ENGLISH} "${WIZARD_LINK_EN}"
LangString WizardLink ${LANG_JAPANESE} "${WIZARD_LINK_JA}"
LangString NeedsAdministrator ${LANG_ENGLISH} \
  "Installing for all users needs administrator rights: start the installer as administrator."
LangString NeedsAdministrator ${LANG_JAPANESE} \
  "すべてのユーザー用のインストールには管理者権限が必要です。管理者としてインストーラーを実行してください。"
LangString UnNeedsAdministrator ${LANG_ENGLISH} \
  "${PRODUCT} was installed for all users: uninstalling it needs administrator rights."
LangString UnNeedsAdministrator ${LANG_JAPANESE} \
  "${PRODUCT} はすべてのユーザー用にインストールされています。アンインストールには管理者権限が必要です。"
LangString EarlierNotRemoved ${LANG_ENGLISH} \
  "The installed version in $R0 could not be removed; nothing was changed."
LangString EarlierNotRemoved ${LANG_JAPANESE} \
  "$R0 にインストールされているバージョンを削除できませんでした。何も変更していません。"

Var AllUsers

; Whether the process runs with administrator rights (elevated, where Windows has UAC).
!macro IsAdministrator result
  UserInfo::GetAccountType
  Pop ${result}
!macroend

Function .onInit
  ${GetParameters} $R0
  !insertmacro IsAdministrator $R1
  ${If} $R1 == "Admin"
    StrCpy $AllUsers 1
  ${Else}
    StrCpy $AllUsers 0
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/CurrentUser" $R2
  ${IfNot} ${Errors}
    StrCpy $AllUsers 0
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/AllUsers" $R2
  ${IfNot} ${Errors}
    ${If} $R1 != "Admin"
      MessageBox MB_ICONSTOP|MB_OK "$(NeedsAdministrator)" /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
    StrCpy $AllUsers 1
  ${EndIf}

  ${If} $AllUsers = 1
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
  ; /D= on the command line comes first, then the folder of an installed version, so that an
  ; update goes where the user put the first installation.
  ${If} $INSTDIR == ""
    ReadRegStr $INSTDIR SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${EndIf}
  ${If} $INSTDIR == ""
  ${AndIf} $AllUsers = 1
    StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
  ${ElseIf} $INSTDIR == ""
    StrCpy $INSTDIR "$LOCALAPPDATA\Programs\${PRODUCT}"
  ${EndIf}
FunctionEnd

; An installed version is removed by its own uninstaller first (run in place, waited for), so
; that no file of it that this version no longer has stays behind.
Function RemoveInstalledVersion
  ReadRegStr $R0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R0 == ""
  ${OrIfNot} ${FileExists} "$R0\uninstall.exe"
    Return
  ${EndIf}
  DetailPrint "Removing the installed version in $R0"
  ClearErrors
  ExecWait '"$R0\uninstall.exe" /S _?=$R0' $R1
  ${If} ${Errors}
  ${OrIf} $R1 != 0
    MessageBox MB_ICONSTOP|MB_OK "$(EarlierNotRemoved)" /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
  ; Run in place, the uninstaller cannot delete itself.
  Delete "$R0\uninstall.exe"
  RMDir "$R0"
FunctionEnd

Section
  Call RemoveInstalledVersion
  !include "${FILES}"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The shortcuts start in the installation folder.
  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}\$(WizardLink)" "$INSTDIR\upgrade.exe" "" "$INSTDIR\icons\upgrade.ico"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}\heptapak.lnk" "$INSTDIR\heptapak.exe" "" "$INSTDIR\icons\heptapak.ico"

  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PRODUCT} developers"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\icons\upgrade.ico"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Installed for all users when the machine's entry names this folder; removing that needs the
; rights that installing it needed.
Function un.onInit
  ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R0 == $INSTDIR
    !insertmacro IsAdministrator $R1
    ${If} $R1 != "Admin"
      MessageBox MB_ICONSTOP|MB_OK "$(UnNeedsAdministrator)" /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
FunctionEnd

; Only what the installer put there: a folder that holds anything else stays, with that.
Section Uninstall
  !include "${UNFILES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}\${WIZARD_LINK_EN}"
  Delete "$SMPROGRAMS\${PRODUCT}\${WIZARD_LINK_JA}"
  Delete "$SMPROGRAMS\${PRODUCT}\heptapak.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
