; The Windows setup program: installs the staged program (scripts/windows.sh)
; for the current user without administrator rights, or for all users of the
; computer, adds it to the Start menu and to Windows' list of installed
; programs, and writes an uninstaller that removes exactly the files it
; installed.
;
; scripts/windows.sh defines VERSION, PUBLISHER, SIZE_KB, ICON, OUTFILE and
; FILES: the generated macros SFX_INSTALL_FILES, SFX_REMOVE_FILES and
; SFX_REMOVE_FOLDERS over the staged files.
;
; Switches (README, "Windows"): /S silent; /CurrentUser (the default) or
; /AllUsers, which a silent run accepts only when elevated; /D=FOLDER, last.
; The uninstaller takes /S, and then keeps the user's record.

; The program is 64-bit only, and so is the installer: Debian's Wine runs no
; 32-bit programs, and a 64-bit installer sees the 64-bit registry and
; Program Files as the program does.
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
; A per-user installation needs no rights; one for all users restarts the
; installer elevated.
RequestExecutionLevel user

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include "${FILES}"

!define APP_NAME "Varnowe音效下载"
!define APP_ID sfx-harvester
!define APP_EXE sfx-harvester.exe
!define UNINSTALLER uninstall.exe
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_ID}"
; Windows' own code for "run this elevated": a silent run for all users that is not.
!define ERROR_ELEVATION_REQUIRED 740

Name "${APP_NAME}"
OutFile "${OUTFILE}"
BrandingText "${APP_NAME} ${VERSION}"
; A file that cannot be written (the program running) offers retry or cancel, never a skip.
AllowSkipFiles off

Var AllUsers      ; 1: for all users of the computer
Var ModeGiven     ; 1: /AllUsers or /CurrentUser on the command line
Var DirGiven      ; 1: /D= named the folder
Var AllUsersRadio

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_WELCOME
Page custom ModePageShow ModePageLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE SimpChinese

; IsAdmin VAR: 1 when this process may write for all users (elevated), else 0.
!macro IsAdmin VAR
  UserInfo::GetAccountType
  Pop ${VAR}
  ${If} ${VAR} == Admin
    StrCpy ${VAR} 1
  ${Else}
    StrCpy ${VAR} 0
  ${EndIf}
!macroend

Function .onInit
  StrCpy $AllUsers 0
  ${IfThen} $INSTDIR != "" ${|} StrCpy $DirGiven 1 ${|}
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 /AllUsers $R1
  ${IfNot} ${Errors}
    StrCpy $AllUsers 1
    StrCpy $ModeGiven 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 /CurrentUser $R1
  ${IfNot} ${Errors}
    StrCpy $AllUsers 0
    StrCpy $ModeGiven 1
  ${EndIf}
  ${If} $AllUsers = 1
    !insertmacro IsAdmin $R1
    ${If} $R1 = 0
      ${If} ${Silent}
        SetErrorLevel ${ERROR_ELEVATION_REQUIRED}
        Quit
      ${EndIf}
      ; NSIS takes /D= off the parameters, into $INSTDIR.
      ${IfThen} $DirGiven = 1 ${|} StrCpy $R0 "$R0 /D=$INSTDIR" ${|}
      Push $R0
      Call RestartElevated
      Quit
    ${EndIf}
  ${EndIf}
  Call ApplyMode
FunctionEnd

; RestartElevated (parameters on the stack): starts this installer again as
; administrator (Windows asks); sets the error flag when that was refused.
Function RestartElevated
  Exch $R0
  ClearErrors
  ExecShell runas "$EXEPATH" "$R0"
  ${If} ${Errors}
    MessageBox MB_ICONSTOP "没有取得管理员权限，无法为所有用户安装。"
    SetErrors
  ${EndIf}
  Pop $R0
FunctionEnd

; The folders and the registry of the chosen mode; the folder's default too,
; unless /D= named one.
Function ApplyMode
  ${If} $AllUsers = 1
    SetShellVarContext all
    ${IfThen} $DirGiven != 1 ${|} StrCpy $INSTDIR "$PROGRAMFILES64\${APP_ID}" ${|}
  ${Else}
    SetShellVarContext current
    ${IfThen} $DirGiven != 1 ${|} StrCpy $INSTDIR "$LOCALAPPDATA\Programs\${APP_ID}" ${|}
  ${EndIf}
FunctionEnd

Function ModePageShow
  ${IfThen} $ModeGiven = 1 ${|} Abort ${|}
  !insertmacro MUI_HEADER_TEXT "选择安装方式" "为谁安装 ${APP_NAME}？"
  nsDialogs::Create 1018
  Pop $R0
  ${NSD_CreateRadioButton} 0 10u 100% 12u "只为我安装（不需要管理员权限）"
  Pop $R1
  ${NSD_CreateRadioButton} 0 30u 100% 12u "为这台电脑的所有用户安装（需要管理员权限）"
  Pop $AllUsersRadio
  ${If} $AllUsers = 1
    ${NSD_Check} $AllUsersRadio
  ${Else}
    ${NSD_Check} $R1
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function ModePageLeave
  ${NSD_GetState} $AllUsersRadio $R0
  ${If} $R0 = ${BST_CHECKED}
    !insertmacro IsAdmin $R1
    ${If} $R1 = 0
      Push /AllUsers
      Call RestartElevated
      ${IfThen} ${Errors} ${|} Abort ${|}
      Quit
    ${EndIf}
    StrCpy $AllUsers 1
  ${Else}
    StrCpy $AllUsers 0
  ${EndIf}
  Call ApplyMode
FunctionEnd

; An earlier installation of the same mode is removed by its own uninstaller
; first, so that files the new version no longer has do not stay behind.
Function RemovePrevious
  ReadRegStr $R0 SHCTX "${UNINSTALL_KEY}" InstallLocation
  ${If} $R0 == ""
  ${OrIfNot} ${FileExists} "$R0\${UNINSTALLER}"
    Return
  ${EndIf}
  DetailPrint "卸载旧版本：$R0"
  ClearErrors
  ExecWait '"$R0\${UNINSTALLER}" /S _?=$R0' $R1
  ${If} ${Errors}
  ${OrIf} $R1 <> 0
    MessageBox MB_ICONSTOP "无法卸载 $R0 中的旧版本：请关闭 ${APP_NAME} 后重新安装。" /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
  ; Run in place, the old uninstaller could not remove itself.
  Delete "$R0\${UNINSTALLER}"
  RMDir "$R0"
FunctionEnd

Section
  Call RemovePrevious
  ClearErrors
  !insertmacro SFX_INSTALL_FILES
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  SetOutPath "$INSTDIR"
  CreateShortcut "$SMPROGRAMS\${APP_NAME}.lnk" "$INSTDIR\${APP_EXE}" "" "$INSTDIR\${APP_EXE}" 0
  WriteRegStr SHCTX "${UNINSTALL_KEY}" DisplayName "${APP_NAME}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" DisplayVersion "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" Publisher "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" DisplayIcon "$INSTDIR\${APP_EXE},0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" InstallLocation "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" UninstallString '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" QuietUninstallString '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" EstimatedSize ${SIZE_KB}
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" NoModify 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" NoRepair 1
  ${If} ${Errors}
    MessageBox MB_ICONSTOP "安装没有完成：无法写入 $INSTDIR、开始菜单或注册表。" /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
SectionEnd

; The uninstaller serves the mode its installation was made in: for all
; users when the machine-wide entry names its folder.
Function un.onInit
  StrCpy $AllUsers 0
  ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" InstallLocation
  ${If} $R0 == $INSTDIR
    !insertmacro IsAdmin $R1
    ${If} $R1 = 0
      ${If} ${Silent}
        SetErrorLevel ${ERROR_ELEVATION_REQUIRED}
        Quit
      ${EndIf}
      ClearErrors
      ExecShell runas "$INSTDIR\${UNINSTALLER}"
      ${If} ${Errors}
        MessageBox MB_ICONSTOP "没有取得管理员权限，无法卸载为所有用户安装的 ${APP_NAME}。"
      ${EndIf}
      Quit
    ${EndIf}
    StrCpy $AllUsers 1
    SetShellVarContext all
  ${EndIf}
FunctionEnd

Section Uninstall
  ClearErrors
  !insertmacro SFX_REMOVE_FILES
  ${If} ${Errors}
    MessageBox MB_ICONSTOP "有些文件无法删除，${APP_NAME} 可能正在运行：请关闭程序后重新卸载。" /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
  Delete "$SMPROGRAMS\${APP_NAME}.lnk"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  Delete "$INSTDIR\${UNINSTALLER}"
  ; Deepest first; a folder holding files of the user's own stays, with them.
  !insertmacro SFX_REMOVE_FOLDERS
  Call un.AskRemoveRecord
SectionEnd

; The record is the user's own, also after an uninstallation for all users;
; a silent uninstallation keeps it.
Function un.AskRemoveRecord
  SetShellVarContext current
  StrCpy $R0 "$LOCALAPPDATA\${APP_ID}"
  ${IfNot} ${FileExists} "$R0\*.*"
    Return
  ${EndIf}
  MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 \
    "是否同时删除下载记录？$\n$\n下载记录在 $R0。删除后，再次下载时不再跳过已下载的文件，上次的列表也不再恢复。" \
    /SD IDNO IDNO keep
  RMDir /r "$R0"
  keep:
FunctionEnd
