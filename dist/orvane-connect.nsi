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

; ---- Folders every user of the PC shares ----
; An elevated installer and uninstaller trust nothing a standard user can make, replace or link
; in C:\ProgramData (where any user may create a folder first): they make these folders
; themselves, never follow a link (junction, symbolic link, mount point) and remove only what
; they know by name.

; The machine-wide settings: owned by the Administrators; SYSTEM and the Administrators may
; change it, users may only read. Do not let users write: the program would take a backend,
; a panel and a token from its file.
!define DATA_FOLDER_SDDL "O:BAG:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)"
; The shared folder of the tunnels' configurations, with the rights the program gives it when
; it makes it (platform/win/owner_only_files_win.cpp): SYSTEM and the Administrators may do
; anything, every user only add a folder of their own and pass through. Do not grant users
; more: with the right to delete, one could swap another's folder.
!define WIREGUARD_FOLDER_SDDL "O:BAG:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x1200a4;;;OW)(A;;0x1200a4;;;BU)"

; ${If} ${IsPlainFolder} <path> / ${IsPlainFile} <path>: it exists, is of that kind and is no
; link. Its directory (0x10) and reparse point (0x400) bits decide; a path whose attributes
; cannot be read (-1: every bit set) is neither, so nothing unseen is ever touched.
!macro _PathKindIs _a _b _t _f
  !insertmacro _LOGICLIB_TEMP
  Push `${_b}`
  System::Call 'kernel32::GetFileAttributesW(w s) i .s'
  Pop $_LOGICLIB_TEMP
  IntOp $_LOGICLIB_TEMP $_LOGICLIB_TEMP & 0x410
  !insertmacro _= $_LOGICLIB_TEMP ${_a} `${_t}` `${_f}`
!macroend
!define IsPlainFolder `0x10 PathKindIs`
!define IsPlainFile `0 PathKindIs`

; Deletes a file we know by name, but never through a link: Windows would delete the link,
; yet what a user planted there may lead elsewhere.
!macro DeletePlainFile PATH
  ${If} ${IsPlainFile} `${PATH}`
    Delete `${PATH}`
  ${EndIf}
!macroend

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

; Turns a privilege of the elevated token on (2) or off again (0): taking over a folder whose
; access list shuts the Administrators out needs it. Push the name, then 2 or 0. A failure
; leaves the token as it was.
Function SetPrivilege
  Exch $R1
  Exch
  Exch $R0
  Push $R2
  Push $R3
  Push $R4
  System::Call 'kernel32::GetCurrentProcess() p .R4'
  ; TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY
  System::Call 'advapi32::OpenProcessToken(p R4, i 0x28, *p .R4) i .R2'
  ${If} $R2 <> 0
    System::Call 'advapi32::LookupPrivilegeValueW(p 0, w R0, *l .R3) i .R2'
    ${If} $R2 <> 0
      ; TOKEN_PRIVILEGES: one privilege, its LUID, its attributes
      System::Call '*(i 1, l R3, i R1) p .R2'
      System::Call 'advapi32::AdjustTokenPrivileges(p R4, i 0, p R2, i 0, p 0, p 0)'
      System::Free $R2
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p R4)'
  ${EndIf}
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R0
  Pop $R1
FunctionEnd

; The privileges that let an administrator open any folder to change its owner and list.
!macro SetTakeOverPrivileges STATE
  Push "SeTakeOwnershipPrivilege"
  Push ${STATE}
  Call SetPrivilege
  Push "SeRestorePrivilege"
  Push ${STATE}
  Call SetPrivilege
  Push "SeBackupPrivilege"
  Push ${STATE}
  Call SetPrivilege
!macroend

; Gives the existing folder $R0 the owner and access list of the descriptor $R3, through a
; handle that cannot lead elsewhere: opened as the link itself if it is one (and then left
; alone), and set on that handle only, so nothing inside is visited. Sets $R4 to 1 on success.
Function SetFolderSecurity
  StrCpy $R4 0
  ; WRITE_DAC | WRITE_OWNER | FILE_READ_ATTRIBUTES; every sharing mode; OPEN_EXISTING;
  ; FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT
  System::Call 'kernel32::CreateFileW(w R0, i 0xC0080, i 7, p 0, i 3, i 0x02200000, p 0) p .R5'
  ${If} $R5 = -1
    Return
  ${EndIf}
  ; BY_HANDLE_FILE_INFORMATION is 52 bytes; its attributes come first.
  System::Call '*(&i52) p .R6'
  System::Call 'kernel32::GetFileInformationByHandle(p R5, p R6) i .R7'
  System::Call '*$R6(i .R8)'
  System::Free $R6
  IntOp $R8 $R8 & 0x410
  ${If} $R7 <> 0
  ${AndIf} $R8 = 0x10
    ; OWNER | DACL | PROTECTED_DACL. Do not use SetNamedSecurityInfo or SetSecurityInfo here:
    ; they carry the list down into what the folder holds, which a user may have linked
    ; anywhere; NtSetSecurityObject changes this folder alone.
    System::Call 'ntdll::NtSetSecurityObject(p R5, i 0x80000005, p R3) i .R7'
    ${If} $R7 = 0
      StrCpy $R4 1
    ${EndIf}
  ${EndIf}
  System::Call 'kernel32::CloseHandle(p R5)'
FunctionEnd

; Makes the folder $R0 with the security of the SDDL text $R1 when nothing is there. With $R2
; = 1 a folder already there (made first by a user, perhaps) gets that owner and access list
; instead. Whatever else holds the name (a link, a file) is left as it is: do not rename or
; remove a link, as Wine then moves or deletes its target; the program refuses it. Failures are
; noted in the details.
Function MakeAdminFolder
  System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w R1, i 1, *p .R3, p 0) i .R4'
  ${If} $R4 = 0
    DetailPrint "Descritor de segurança inválido para $R0"
    Return
  ${EndIf}
  ${If} ${IsPlainFolder} "$R0"
    ${If} $R2 = 1
      Call SetFolderSecurity
      ${If} $R4 = 0
        DetailPrint "Não foi possível corrigir as permissões de $R0"
      ${EndIf}
    ${EndIf}
  ${ElseIf} ${FileExists} "$R0"
    DetailPrint "$R0 não é uma pasta comum; ficou como está"
  ${Else}
    ; SECURITY_ATTRIBUTES on 64 bits: the length, 4 bytes of padding, the descriptor, the
    ; inherit flag and 4 bytes of padding.
    System::Call '*(i 24, i 0, p R3, i 0, i 0) p .R5'
    System::Call 'kernel32::CreateDirectoryW(w R0, p R5) i .R4'
    System::Free $R5
    ${If} $R4 = 0
      DetailPrint "Não foi possível criar $R0"
    ${EndIf}
  ${EndIf}
  System::Call 'kernel32::LocalFree(p R3)'
FunctionEnd

Section "${PRODUCT}" SecProgram
  SectionIn RO
  !insertmacro EndRunningCopies
  !insertmacro SetTakeOverPrivileges 2
  StrCpy $R0 "$APPDATA\OrvaneConnect"
  StrCpy $R1 "${DATA_FOLDER_SDDL}"
  StrCpy $R2 1
  Call MakeAdminFolder
  ; Only when missing: the program judges a folder that is already there, and refuses one it
  ; cannot trust.
  StrCpy $R0 "$APPDATA\WireGuard"
  StrCpy $R1 "${WIREGUARD_FOLDER_SDDL}"
  StrCpy $R2 0
  Call MakeAdminFolder
  !insertmacro SetTakeOverPrivileges 0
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
  ; shared folder; the folders go once empty, so nothing else in them is lost. Any user may
  ; add a folder there: only one named as a SID, and no link, is cleaned.
  ${If} ${IsPlainFolder} "$APPDATA\WireGuard"
    FindFirst $0 $1 "$APPDATA\WireGuard\S-1-*"
    ${DoWhile} $1 != ""
      Push $1
      Call un.IsSidName
      Pop $2
      ${If} $2 = 1
      ${AndIf} ${IsPlainFolder} "$APPDATA\WireGuard\$1"
        !insertmacro DeletePlainFile "$APPDATA\WireGuard\$1\orvane.conf"
        RMDir "$APPDATA\WireGuard\$1"
      ${EndIf}
      FindNext $0 $1
    ${Loop}
    FindClose $0
    ; Where versions before the per-user folders kept it.
    !insertmacro DeletePlainFile "$APPDATA\WireGuard\orvane.conf"
    RMDir "$APPDATA\WireGuard"
  ${EndIf}

  Delete "$INSTDIR\${EXE_NAME}"
  Delete "$INSTDIR\wireguard.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegValue HKLM "${RUN_KEY}" "${PRODUCT}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ; The machine-wide settings: the one file the program reads there, and the folder once empty.
  ${If} ${IsPlainFolder} "$APPDATA\OrvaneConnect"
    !insertmacro DeletePlainFile "$APPDATA\OrvaneConnect\config.json"
    RMDir "$APPDATA\OrvaneConnect"
  ${EndIf}
SectionEnd

; Off unless chosen (or /PURGE given): the signed-in user's settings, token and log.
; Only the files the program writes there, by name: the folder may hold links the user made.
Section /o "un.Minhas configurações e o registro de diagnóstico" UnSecUserData
  SetShellVarContext current
  ${If} ${IsPlainFolder} "$LOCALAPPDATA\OrvaneConnect"
    !insertmacro DeletePlainFile "$LOCALAPPDATA\OrvaneConnect\config.json"
    !insertmacro DeletePlainFile "$LOCALAPPDATA\OrvaneConnect\orvane-connect.log"
    !insertmacro DeletePlainFile "$LOCALAPPDATA\OrvaneConnect\crash.log"
    ; What a save that was cut short left: config.json.tmp-<process>-<thread>
    FindFirst $0 $1 "$LOCALAPPDATA\OrvaneConnect\config.json.tmp-*"
    ${DoWhile} $1 != ""
      !insertmacro DeletePlainFile "$LOCALAPPDATA\OrvaneConnect\$1"
      FindNext $0 $1
    ${Loop}
    FindClose $0
    RMDir "$LOCALAPPDATA\OrvaneConnect"
  ${EndIf}
  SetShellVarContext all
SectionEnd

; Pops a name and pushes 1 when it is written as Windows writes an account's SID: "S-1-", then
; numbers separated by single "-" (S-1-5-21-...-1001); otherwise 0.
Function un.IsSidName
  Exch $R0
  Push $R1
  Push $R2
  Push $R3
  StrCpy $R3 0
  StrCpy $R1 $R0 4
  StrCpy $R0 $R0 "" 4
  StrLen $R2 $R0
  ${If} $R1 S== "S-1-"
  ${AndIf} $R2 > 2
  ${AndIf} $R2 <= 200
    System::Call 'shlwapi::StrSpnW(w R0, w "0123456789-") i .R1'
    ${If} $R1 = $R2
      StrCpy $R1 $R0 1
      StrCpy $R2 $R0 "" -1
      System::Call 'shlwapi::StrStrW(w R0, w "--") p .R3'
      ${If} $R1 != "-"
      ${AndIf} $R2 != "-"
      ${AndIf} $R3 = 0
        System::Call 'shlwapi::StrChrW(w R0, i 45) p .R3'
        ${If} $R3 <> 0
          StrCpy $R3 1
        ${EndIf}
      ${Else}
        StrCpy $R3 0
      ${EndIf}
    ${EndIf}
  ${EndIf}
  StrCpy $R0 $R3
  Pop $R3
  Pop $R2
  Pop $R1
  Exch $R0
FunctionEnd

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
