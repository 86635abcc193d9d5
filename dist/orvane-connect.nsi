; The Orvane Connect installer: per machine into "C:\Program Files\Orvane Connect", a
; Start-menu entry, start at logon for every user, and an entry in "Apps & features".
; makensis -DVERSION=2.2.1 -DAPP_EXE=<signed exe> -DICON=<ico> -DOUTFILE=<setup.exe>
;          -DSIGN_SCRIPT=<sign.sh> -DSIGN_CERT=<chain.pem> -DSIGN_KEY=<key.pem>
;          [-DWIREGUARD_EXE=<wireguard.exe>] [-DWEBVIEW2_LOADER=<WebView2Loader.dll>]
; The update started by the application runs it with /VERYSILENT /SUPPRESSMSGBOXES
; /NORESTART: no question, no message box, no restart.
Unicode true
; A 64-bit installer for the 64-bit program: 32-bit Windows refuses to start it with its own
; message that the program cannot run on this PC.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define PRODUCT "Orvane Connect"
!define PUBLISHER "Orvane"
!define EXE_NAME "Orvane Connect.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\OrvaneConnect"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define TUNNEL_SERVICE "WireGuardTunnel$$orvane"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1046 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1046 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1046 "FileDescription" "Instalador do ${PRODUCT}"
VIAddVersionKey /LANG=1046 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1046 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1046 "LegalCopyright" "© ${PUBLISHER}"

; Installer and uninstaller are signed as soon as makensis has written them.
!finalize 'bash "${SIGN_SCRIPT}" "${SIGN_CERT}" "${SIGN_KEY}" "%1"'
!uninstfinalize 'bash "${SIGN_SCRIPT}" "${SIGN_CERT}" "${SIGN_KEY}" "%1"'

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Abrir o ${PRODUCT}"
!define MUI_FINISHPAGE_RUN_FUNCTION StartAsUser
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "PortugueseBR"

Var silentUpdate

; The switches of the update script, as other installers know them: /VERYSILENT means
; silent here, and the other two ask for what a silent run already does.
!macro ReadSilentSwitch
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/VERYSILENT" $R1
  ${IfNot} ${Errors}
    SetSilent silent
  ${EndIf}
!macroend

; Ends the running copies of the program in every session, then waits until its file can
; be replaced (a running program's file is locked).
!macro EndRunningCopies
  nsExec::Exec '"$SYSDIR\taskkill.exe" /F /IM "${EXE_NAME}"'
  Pop $0
  StrCpy $1 0
  ${DoWhile} $1 < 50
    ${IfNot} ${FileExists} "$INSTDIR\${EXE_NAME}"
      ${Break}
    ${EndIf}
    ClearErrors
    FileOpen $0 "$INSTDIR\${EXE_NAME}" a
    ${IfNot} ${Errors}
      FileClose $0
      ${Break}
    ${EndIf}
    Sleep 200
    IntOp $1 $1 + 1
  ${Loop}
!macroend

Function .onInit
  !insertmacro ReadSilentSwitch
  SetRegView 64
  SetShellVarContext all
  ${If} ${Silent}
    StrCpy $silentUpdate 1
  ${EndIf}
FunctionEnd

; Started from the elevated installer, the program must run as the signed-in user: the
; desktop's shell starts it for us, so it gets the user's ordinary rights.
Function StartAsUser
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\${EXE_NAME}"'
FunctionEnd

Section "${PRODUCT}" SecProgram
  SectionIn RO
  !insertmacro EndRunningCopies
  SetOutPath "$INSTDIR"
  File "/oname=${EXE_NAME}" "${APP_EXE}"
!ifdef WIREGUARD_EXE
  File "/oname=wireguard.exe" "${WIREGUARD_EXE}"
!endif
!ifdef WEBVIEW2_LOADER
  File "/oname=WebView2Loader.dll" "${WEBVIEW2_LOADER}"
!endif
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE_NAME}"
  WriteRegStr HKLM "${RUN_KEY}" "${PRODUCT}" '"$INSTDIR\${EXE_NAME}"'

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\${EXE_NAME}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0

  ; A silent run is the application's own update: bring the program back for the user.
  ${If} $silentUpdate == 1
    Call StartAsUser
  ${EndIf}
SectionEnd

; ---- Uninstaller ----

Section "un.${PRODUCT}" UnSecProgram
  SectionIn RO
  !insertmacro EndRunningCopies

  ; The tunnel: the service goes, and with its interface the industrial address. WireGuard
  ; removes its own service; without it, the service manager does.
  ${If} ${FileExists} "$INSTDIR\wireguard.exe"
    nsExec::Exec '"$INSTDIR\wireguard.exe" /uninstalltunnelservice orvane'
    Pop $0
  ${Else}
    nsExec::Exec '"$SYSDIR\sc.exe" stop ${TUNNEL_SERVICE}'
    Pop $0
    nsExec::Exec '"$SYSDIR\sc.exe" delete ${TUNNEL_SERVICE}'
    Pop $0
  ${EndIf}
  ; The configurations hold the tunnels' private keys: do not leave them behind. Each user
  ; of the PC keeps theirs in a folder of their own (named by the account's SID) inside the
  ; shared folder; the folders go once empty, so nothing else in them is lost.
  FindFirst $0 $1 "$APPDATA\WireGuard\*"
  ${DoWhile} $1 != ""
    ${If} $1 != "."
    ${AndIf} $1 != ".."
      Delete "$APPDATA\WireGuard\$1\orvane.conf"
      RMDir "$APPDATA\WireGuard\$1"
    ${EndIf}
    FindNext $0 $1
  ${Loop}
  FindClose $0
  ; Where versions before the per-user folders kept it.
  Delete "$APPDATA\WireGuard\orvane.conf"
  RMDir "$APPDATA\WireGuard"

  Delete "$INSTDIR\${EXE_NAME}"
  Delete "$INSTDIR\wireguard.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegValue HKLM "${RUN_KEY}" "${PRODUCT}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  RMDir /r "$APPDATA\OrvaneConnect"
SectionEnd

; Off unless chosen (or /PURGE given): the signed-in user's settings, token and log.
Section /o "un.Minhas configurações e o registro de diagnóstico" UnSecUserData
  SetShellVarContext current
  RMDir /r "$LOCALAPPDATA\OrvaneConnect"
  SetShellVarContext all
SectionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/PURGE" $R1
  ${IfNot} ${Errors}
    SectionSetFlags ${UnSecUserData} ${SF_SELECTED}
  ${EndIf}
FunctionEnd
