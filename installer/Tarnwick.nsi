; Setup program of the Strathvane game client (Tarnwick.exe), installed per
; user: no administrator rights, everything under the player's own profile
; and HKEY_CURRENT_USER.
;
;   makensis -DCLIENT_EXE=<built Tarnwick.exe> -DOUTFILE=<setup to write>
;            -DVERSION=<a.b.c.d> [-DTARGET=x86-unicode|amd64-unicode]
;            [-DPLAYER_FILE=<Flash player control>] [-DSIGN_COMMAND=<signer>] Tarnwick.nsi
;
; With SIGN_COMMAND (the build's sign-executable) the setup and the
; uninstaller it writes are signed as they are made; the client comes signed.
; The setup unpacks no plug-in DLL: a plug-in call added here needs its DLL
; signed too (copied, signed, and found through !addplugindir).
;
; With PLAYER_FILE the setup also installs that file beside the client as
; Flash.ocx, which the client then uses before any registered player.
;
; The shipped setup is the 32-bit one (x86-unicode) around the 32-bit client;
; the same script builds a 64-bit setup around the x86_64 client.
;
; Command line of the setup:     /S silent, /D=<folder> (last, unquoted)
; Command line of the uninstaller: /S silent; /REMOVEDATA also removes the
; player's data folder without asking. Without it a silent uninstall keeps
; the data folder; an interactive one asks.

!macro REQUIRE name
  !ifndef ${name}
    !error "define ${name} (see the head of this script)"
  !endif
!macroend
!insertmacro REQUIRE CLIENT_EXE
!insertmacro REQUIRE OUTFILE
!insertmacro REQUIRE VERSION
!ifndef TARGET
  !define TARGET x86-unicode
!endif
Target ${TARGET}
Unicode true
SetCompressor /SOLID lzma
!ifdef SIGN_COMMAND
  ; makensis runs these on the finished files; a failed signing fails the build.
  !finalize '"${SIGN_COMMAND}" "%1"' = 0
  !uninstfinalize '"${SIGN_COMMAND}" "%1"' = 0
!endif

!define PRODUCT "Strathvane"
!define COMPANY "Ostrabyte"
!define EXE_NAME "Tarnwick.exe"
!define UNINSTALLER "uninstall.exe"
!define PLAYER_NAME "Flash.ocx"
; The client reads its installed path from here when a downloaded version
; installs itself over it.
!define CLIENT_KEY "Software\Ostrabyte"
!define CLIENT_VALUE "ZTClient"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Ostrabyte.Strathvane"
; The document mode of the client's embedded browser, a value named after the
; program: 11001, Internet Explorer 11's edge mode (the client sets it too).
!define EMULATION_KEY "Software\Microsoft\Internet Explorer\Main\FeatureControl\FEATURE_BROWSER_EMULATION"
!define EMULATION_MODE 11001
; What the client makes and keeps by itself: its data folder (the manifest
; and downloaded versions) and its desktop shortcut, refreshed at every start.
!define DATA_PARENT "$APPDATA\Ostrabyte"
!define DATA_FOLDER "$APPDATA\Ostrabyte\quellstone\Kestrune"
!define DESKTOP_LINK "$DESKTOP\KestruneStrathvane.lnk"
!define START_MENU_LINK "$SMPROGRAMS\${PRODUCT}.lnk"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; A second run offers the folder of the first.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ManifestSupportedOS all
BrandingText "${COMPANY}"

VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT} Setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} game client setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) ${COMPANY}"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define MUI_ICON "${NSISDIR}\Contrib\Graphics\Icons\modern-install.ico"
!define MUI_UNICON "${NSISDIR}\Contrib\Graphics\Icons\modern-uninstall.ico"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE_NAME}"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT} now"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "Client" SecClient
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "/oname=${EXE_NAME}" "${CLIENT_EXE}"
!ifdef PLAYER_FILE
  File "/oname=${PLAYER_NAME}" "${PLAYER_FILE}"
!endif
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  WriteRegStr HKCU "${CLIENT_KEY}" "${CLIENT_VALUE}" "$INSTDIR\${EXE_NAME}"
  WriteRegDWORD HKCU "${EMULATION_KEY}" "${EXE_NAME}" ${EMULATION_MODE}

  CreateShortcut "${START_MENU_LINK}" "$INSTDIR\${EXE_NAME}" "" "$INSTDIR\${EXE_NAME}" 0 \
    SW_SHOWNORMAL "" "${PRODUCT} game client"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE_NAME},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  Delete "$INSTDIR\${EXE_NAME}"
  ; What an update cut off between writing and renaming its new file left.
  Delete "$INSTDIR\${EXE_NAME}.new"
!ifdef PLAYER_FILE
  Delete "$INSTDIR\${PLAYER_NAME}"
!endif
  Delete "$INSTDIR\${UNINSTALLER}"
  ; Only if empty: the player may have chosen a folder that holds more.
  RMDir "$INSTDIR"

  ; The client's value and shortcuts only while they still name this copy:
  ; a later install into another folder owns them now.
  ReadRegStr $0 HKCU "${CLIENT_KEY}" "${CLIENT_VALUE}"
  ${If} $0 == "$INSTDIR\${EXE_NAME}"
    DeleteRegValue HKCU "${CLIENT_KEY}" "${CLIENT_VALUE}"
  ${EndIf}
  DeleteRegKey /ifempty HKCU "${CLIENT_KEY}"
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == "$INSTDIR"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    ; Only the value: the key holds other programs' choices.
    DeleteRegValue HKCU "${EMULATION_KEY}" "${EXE_NAME}"
    Delete "${START_MENU_LINK}"
    Delete "${DESKTOP_LINK}"
  ${EndIf}

  ; The data folder holds what the client downloaded; it is the player's to
  ; keep unless they say otherwise.
  ${GetParameters} $1
  ClearErrors
  ${GetOptions} $1 "/REMOVEDATA" $2
  ${IfNot} ${Errors}
    Call un.RemoveDataFolder
  ${ElseIf} ${FileExists} "${DATA_FOLDER}\*.*"
    MessageBox MB_YESNO|MB_ICONQUESTION \
      "Also remove the game client's data folder (the downloaded updates)?$\r$\n$\r$\n${DATA_FOLDER}" \
      /SD IDNO IDNO keep_data
    Call un.RemoveDataFolder
    keep_data:
  ${EndIf}
SectionEnd

Function un.RemoveDataFolder
  RMDir /r "${DATA_FOLDER}"
  RMDir "$APPDATA\Ostrabyte\quellstone"
  RMDir "${DATA_PARENT}"
FunctionEnd
