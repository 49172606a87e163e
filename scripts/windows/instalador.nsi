; The Windows installer: per user, without administrator rights, into
; %LOCALAPPDATA%\Programs\Cuadrix, with a Start-menu shortcut that carries the
; program's taskbar identity and an uninstaller that leaves the user's data
; (Documentos\Cuadrix) alone. Built with makensis from the folder that the zip
; holds: makensis -DVERSION=<v> -DORIGEN=<folder> -DSALIDA=<file> instalador.nsi
Unicode true
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "LogicLib.nsh"
!include "MUI2.nsh"

!ifndef VERSION
  !error "falta -DVERSION"
!endif
!ifndef ORIGEN
  !error "falta -DORIGEN"
!endif
!ifndef SALIDA
  !define SALIDA "Cuadrix-${VERSION}-instalador.exe"
!endif
!define IDENTIDAD "Orvana.Cuadrix"
!define CLAVE_DESINSTALAR "Software\Microsoft\Windows\CurrentVersion\Uninstall\Cuadrix"

Name "Cuadrix"
OutFile "${SALIDA}"
InstallDir "$LOCALAPPDATA\Programs\Cuadrix"
InstallDirRegKey HKCU "${CLAVE_DESINSTALAR}" "InstallLocation"
BrandingText "Cuadrix ${VERSION}"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1034 "ProductName" "Cuadrix"
VIAddVersionKey /LANG=1034 "CompanyName" "Orvana"
VIAddVersionKey /LANG=1034 "FileDescription" "Instalador de Cuadrix"
VIAddVersionKey /LANG=1034 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1034 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1034 "LegalCopyright" "Orvana"

!define MUI_ICON "${ORIGEN}\cuadrix.ico"
!define MUI_UNICON "${ORIGEN}\cuadrix.ico"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\cuadrix.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Abrir Cuadrix"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Spanish"

; Gives the shortcut at $0 the taskbar identity ${IDENTIDAD}
; (System.AppUserModel.ID), through IShellLinkW, IPersistFile and
; IPropertyStore. A failure leaves a plain shortcut, which still works.
Function PonerIdentidad
  System::Call 'ole32::CoCreateInstance(g "{00021401-0000-0000-C000-000000000046}", p 0, i 1, g "{000214F9-0000-0000-C000-000000000046}", *p .r1) i .r9'
  ${If} $9 <> 0
    Return
  ${EndIf}
  System::Call '$1->0(g "{0000010b-0000-0000-C000-000000000046}", *p .r2) i .r9'
  ${If} $9 = 0
    System::Call '$2->5(w r0, i 2) i .r9'  ; IPersistFile::Load(STGM_READWRITE)
    ${If} $9 = 0
      System::Call '$1->0(g "{886D8EEB-8CF2-4446-8D02-CDBA1DBDCF99}", *p .r3) i .r9'
      ${If} $9 = 0
        System::Call '*(&w32 "${IDENTIDAD}") p .r4'
        System::Call '*(&i2 31, &i2 0, &i2 0, &i2 0, p r4) p .r5'  ; PROPVARIANT VT_LPWSTR
        System::Call '*(g "{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}", i 5) p .r6'  ; PKEY_AppUserModel_ID
        System::Call '$3->6(p r6, p r5) i .r9'  ; IPropertyStore::SetValue
        ${If} $9 = 0
          System::Call '$3->7() i .r9'  ; Commit
          System::Call '$2->6(p 0, i 1)'  ; IPersistFile::Save
        ${EndIf}
        System::Free $6
        System::Free $5
        System::Free $4
        System::Call '$3->2()'
      ${EndIf}
    ${EndIf}
    System::Call '$2->2()'
  ${EndIf}
  System::Call '$1->2()'
FunctionEnd

Section "Cuadrix"
  SetOutPath "$INSTDIR"
  File "${ORIGEN}\cuadrix.exe"
  File "${ORIGEN}\cuadrix-consola.exe"
  File "${ORIGEN}\cuadrix.ico"
  File /r "${ORIGEN}\web"
  ; The example templates go beside the program: the first start copies them
  ; into the user's own folder (Documentos\Cuadrix\Plantillas) when it has none.
  File /r "${ORIGEN}\Plantillas"
  ; Marks this folder as installed: the program keeps the user's data in
  ; Documentos\Cuadrix, never in the folder that an update replaces.
  FileOpen $0 "$INSTDIR\instalado.txt" w
  FileWrite $0 "Cuadrix ${VERSION}, instalado para este usuario.$\r$\n"
  FileClose $0
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  CreateDirectory "$SMPROGRAMS"
  CreateShortCut "$SMPROGRAMS\Cuadrix.lnk" "$INSTDIR\cuadrix.exe" "" "$INSTDIR\cuadrix.ico" 0
  StrCpy $0 "$SMPROGRAMS\Cuadrix.lnk"
  Call PonerIdentidad

  WriteRegStr HKCU "${CLAVE_DESINSTALAR}" "DisplayName" "Cuadrix"
  WriteRegStr HKCU "${CLAVE_DESINSTALAR}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${CLAVE_DESINSTALAR}" "Publisher" "Orvana"
  WriteRegStr HKCU "${CLAVE_DESINSTALAR}" "DisplayIcon" "$INSTDIR\cuadrix.ico"
  WriteRegStr HKCU "${CLAVE_DESINSTALAR}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${CLAVE_DESINSTALAR}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${CLAVE_DESINSTALAR}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${CLAVE_DESINSTALAR}" "NoModify" 1
  WriteRegDWORD HKCU "${CLAVE_DESINSTALAR}" "NoRepair" 1
SectionEnd

; Removes the program's own files only: the user's templates and workbooks
; live in Documentos\Cuadrix and stay.
Section "Uninstall"
  Delete "$SMPROGRAMS\Cuadrix.lnk"
  Delete "$INSTDIR\cuadrix.exe"
  Delete "$INSTDIR\cuadrix-consola.exe"
  Delete "$INSTDIR\cuadrix.ico"
  Delete "$INSTDIR\instalado.txt"
  RMDir /r "$INSTDIR\web"
  RMDir /r "$INSTDIR\Plantillas"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${CLAVE_DESINSTALAR}"
SectionEnd
