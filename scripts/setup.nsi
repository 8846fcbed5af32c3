; The player's setup program: a per-user install of the launcher and its skin, with shortcuts,
; an uninstaller and an entry in the per-user list of installed programs. Built by
; scripts/make-setup.py, which writes the two files included below; not to be built by hand.
;
; Exit codes (the uninstaller's too, where they apply):
;   0 installed   1 the player cancelled   2 a file could not be written (what this run wrote
;   is taken back)   3 another setup of this product is running   4 the folder cannot be written
;   5 the launcher did not close   6 the installed version could not be removed
Unicode true
RequestExecutionLevel user
ManifestDPIAware true
ManifestSupportedOS all
SetCompressor /SOLID lzma
; Installed files keep their times in the setup: the build gives them the commit's.
SetDateSave on
AllowSkipFiles off
CRCCheck on

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "${SETUP_DEFINES}"  ; PRODUCT, PUBLISHER, VERSION, VERSION_NUMBERS, ICON, OUTFILE

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define PROGRAM "launcher.exe"
!define UNINSTALLER "uninstall.exe"
; The launcher keeps its log and crash reports under the stem of its program file.
!define PROGRAM_DATA "$LOCALAPPDATA\launcher"
!define MUTEX "launcher-setup:${PRODUCT}"
!define SILENT_WAIT_SECONDS 60

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION_NUMBERS}"
VIFileVersion "${VERSION_NUMBERS}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

!ifdef SIGN_UNINSTALLER
  ; The uninstaller that setup writes is signed here, as makensis makes it.
  !uninstfinalize '${SIGN_UNINSTALLER} "%1"' = 0
!endif

Var Installing     ; 1 once files of this setup are being written: a failure then undoes them
Var ProbeOk        ; what ProbeFolder found

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"

!define MUI_WELCOMEPAGE_TEXT "$(Welcome)"
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION StartLauncher
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "$(UnFinished)"
!insertmacro MUI_UNPAGE_FINISH

!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"

LangString Welcome ${LANG_ENGLISH} "Setup will install ${PRODUCT} ${VERSION} for you alone, into a folder of your own, with shortcuts on the desktop and in the Start menu. No administrator rights are needed.$\r$\n$\r$\nIf ${PRODUCT} is running, close it first.$\r$\n$\r$\n$_CLICK"
LangString Welcome ${LANG_SIMPCHINESE} "安装程序将只为您安装 ${PRODUCT} ${VERSION}：安装到您自己的文件夹中，并在桌面和“开始”菜单中创建快捷方式。无需管理员权限。$\r$\n$\r$\n如果 ${PRODUCT} 正在运行，请先关闭它。$\r$\n$\r$\n$_CLICK"
LangString SetupRunning ${LANG_ENGLISH} "Setup of ${PRODUCT} is already running. Finish or close it first."
LangString SetupRunning ${LANG_SIMPCHINESE} "${PRODUCT} 的安装程序已在运行。请先完成或关闭它。"
LangString LauncherRunning ${LANG_ENGLISH} "${PRODUCT} is running from$\r$\n$R0$\r$\n$\r$\nClose it, then choose Retry. Cancel stops setup without changing anything."
LangString LauncherRunning ${LANG_SIMPCHINESE} "${PRODUCT} 正在运行，位置：$\r$\n$R0$\r$\n$\r$\n请先关闭它，然后选择“重试”。选择“取消”将停止安装，不做任何更改。"
LangString CannotWrite ${LANG_ENGLISH} "Setup cannot write to the folder$\r$\n$R0$\r$\n$\r$\nYou may not write there. Choose a folder of your own, such as the one setup suggests."
LangString CannotWrite ${LANG_SIMPCHINESE} "安装程序无法写入文件夹$\r$\n$R0$\r$\n$\r$\n您没有在此写入的权限。请选择您自己的文件夹，例如安装程序建议的文件夹。"
LangString OldNotRemoved ${LANG_ENGLISH} "The installed version in$\r$\n$R1$\r$\ncould not be removed (exit code $0). Nothing new has been installed."
LangString OldNotRemoved ${LANG_SIMPCHINESE} "无法删除安装在以下位置的旧版本（退出代码 $0）：$\r$\n$R1$\r$\n未安装任何新内容。"
LangString UnLauncherRunning ${LANG_ENGLISH} "${PRODUCT} is running from$\r$\n$R0$\r$\n$\r$\nClose it, then choose Retry. Cancel leaves it installed."
LangString UnLauncherRunning ${LANG_SIMPCHINESE} "${PRODUCT} 正在运行，位置：$\r$\n$R0$\r$\n$\r$\n请先关闭它，然后选择“重试”。选择“取消”将保留安装。"
LangString LogsKept ${LANG_ENGLISH} "Your log and crash reports stay in ${PROGRAM_DATA}\logs and ${PROGRAM_DATA}\crashes. Delete them yourself when you no longer need them."
LangString LogsKept ${LANG_SIMPCHINESE} "您的日志和崩溃报告保留在 ${PROGRAM_DATA}\logs 和 ${PROGRAM_DATA}\crashes 中。不再需要时，请自行删除。"
LangString UnFinished ${LANG_ENGLISH} "${PRODUCT} has been removed from your computer.$\r$\n$\r$\n$(LogsKept)"
LangString UnFinished ${LANG_SIMPCHINESE} "${PRODUCT} 已从您的计算机中删除。$\r$\n$\r$\n$(LogsKept)"

; The files of this version, and the same list the other way round for removing them.
!include "${SETUP_FILES}"  ; macros INSTALL_FILES and REMOVE_FILES

; One setup or uninstaller of the product at a time; the handle lives as long as the process.
!macro TAKE_MUTEX
  System::Call 'kernel32::CreateMutexW(p 0, i 0, w "${MUTEX}") p .r0 ?e'
  Pop $1
  ${If} $1 = 183  ; ERROR_ALREADY_EXISTS
    MessageBox MB_OK|MB_ICONSTOP "$(SetupRunning)" /SD IDOK
    SetErrorLevel 3
    Quit
  ${EndIf}
!macroend

; Waits until the launcher in folder $R0 no longer runs. A running program cannot be opened for
; writing, so a failed open of an existing launcher.exe means it runs. The player is told and
; retries; a silent run waits a while. Ends the run with exit code 5 when it stays.
!macro WAIT_FOR_LAUNCHER un text
  Function ${un}WaitForLauncher
    Push $0
    Push $1
    StrCpy $1 0
    check:
      IfFileExists "$R0\${PROGRAM}" 0 free
      ClearErrors
      FileOpen $0 "$R0\${PROGRAM}" a
      IfErrors running
      FileClose $0
      Goto free
    running:
      ${If} ${Silent}
        ${If} $1 >= ${SILENT_WAIT_SECONDS}
          SetErrorLevel 5
          Quit
        ${EndIf}
        Sleep 1000
        IntOp $1 $1 + 1
        Goto check
      ${EndIf}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(${text})" IDRETRY check
      SetErrorLevel 5
      Quit
    free:
    Pop $1
    Pop $0
  FunctionEnd
!macroend
!insertmacro WAIT_FOR_LAUNCHER "" LauncherRunning
!insertmacro WAIT_FOR_LAUNCHER "un." UnLauncherRunning

; Whether folder $R0 can be made and written: sets $ProbeOk to 1 or 0 and leaves nothing behind.
Function ProbeFolder
  Push $0
  Push $1
  ; The topmost folder that does not exist yet: the probe makes it and removes it again.
  StrCpy $0 $R0
  StrCpy $1 ""
  ${DoUntil} ${FileExists} "$0\*.*"
    StrCpy $1 $0
    ${GetParent} $0 $0
    ${IfThen} $0 == "" ${|} ${ExitDo} ${|}
  ${Loop}
  StrCpy $ProbeOk 0
  ClearErrors
  CreateDirectory $R0
  ${IfNot} ${Errors}
    FileOpen $0 "$R0\~setup-probe.tmp" w
    ${IfNot} ${Errors}
      FileClose $0
      Delete "$R0\~setup-probe.tmp"
      StrCpy $ProbeOk 1
    ${EndIf}
  ${EndIf}
  ; Folder by folder up to that one, each only while empty: nothing else is ever removed.
  ${If} $1 != ""
    StrCpy $0 $R0
    ${Do}
      RMDir $0
      ${IfThen} $0 == $1 ${|} ${ExitDo} ${|}
      ${GetParent} $0 $0
      ${IfThen} $0 == "" ${|} ${ExitDo} ${|}
    ${Loop}
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd

Function .onInit
  !insertmacro TAKE_MUTEX
  StrCpy $Installing 0
FunctionEnd

Function DirectoryLeave
  StrCpy $R0 $INSTDIR
  Call ProbeFolder
  ${If} $ProbeOk = 0
    MessageBox MB_OK|MB_ICONSTOP "$(CannotWrite)"
    Abort  ; stays on the page
  ${EndIf}
FunctionEnd

Function StartLauncher
  SetOutPath $INSTDIR  ; the launcher reads config.xml from its current folder
  Exec '"$INSTDIR\${PROGRAM}"'
FunctionEnd

Section
  ; Where an earlier version is, and neither it nor a launcher in the chosen folder may run.
  ReadRegStr $R1 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R1 != ""
    StrCpy $R0 $R1
    Call WaitForLauncher
  ${EndIf}
  StrCpy $R0 $INSTDIR
  Call WaitForLauncher
  Call ProbeFolder
  ${If} $ProbeOk = 0
    MessageBox MB_OK|MB_ICONSTOP "$(CannotWrite)" /SD IDOK
    SetErrorLevel 4
    Quit
  ${EndIf}

  ; An upgrade removes what the earlier version installed, by its own uninstaller, so that
  ; nothing of it stays. Run from a copy, it removes itself too, and its exit code is seen.
  ${If} $R1 != ""
  ${AndIf} ${FileExists} "$R1\${UNINSTALLER}"
    InitPluginsDir
    CopyFiles /SILENT "$R1\${UNINSTALLER}" "$PLUGINSDIR\previous-${UNINSTALLER}"
    ExecWait '"$PLUGINSDIR\previous-${UNINSTALLER}" /S /upgrade _?=$R1' $0
    ${If} $0 <> 0
      MessageBox MB_OK|MB_ICONSTOP "$(OldNotRemoved)" /SD IDOK
      SetErrorLevel 6
      Quit
    ${EndIf}
  ${EndIf}

  StrCpy $Installing 1
  !insertmacro INSTALL_FILES
  SetOutPath $INSTDIR
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  ; Started from a shortcut, the launcher's current folder is the shortcut's working folder,
  ; which CreateShortcut takes from SetOutPath: the install folder, where config.xml is.
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0
  CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; A run that fails while writing takes back what it wrote.
Function .onInstFailed
  ${If} $Installing = 1
    !insertmacro REMOVE_FILES
    Delete "$INSTDIR\${UNINSTALLER}"
    RMDir $INSTDIR
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    Delete "$DESKTOP\${PRODUCT}.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${EndIf}
FunctionEnd

Function un.onInit
  ; Setup runs the earlier version's uninstaller while it holds the lock itself.
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/upgrade" $R1
  ${If} ${Errors}
    !insertmacro TAKE_MUTEX
  ${EndIf}
FunctionEnd

Section "Uninstall"
  StrCpy $R0 $INSTDIR
  Call un.WaitForLauncher
  !insertmacro REMOVE_FILES
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir $INSTDIR  ; only when empty: what the player put there stays
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DetailPrint "$(LogsKept)"
SectionEnd
