; Instalador de Velkor Tax para Windows (NSIS 3, 64 bits).
; Por usuario y sin permisos de administrador: la carpeta del programa queda escribible, que es
; donde el programa agrega lo que aprende (RAG.csv, Logica.csv).
; makensis -DVERSION=1.0 -DORIGEN=carpeta_con_los_archivos -DSALIDA=instalador.exe instalador.nsi
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "MUI2.nsh"

!define NOMBRE "Velkor Tax"
!define CLAVE_DESINSTALAR "Software\Microsoft\Windows\CurrentVersion\Uninstall\VelkorTax"

Name "${NOMBRE} ${VERSION}"
OutFile "${SALIDA}"
InstallDir "$LOCALAPPDATA\Programs\${NOMBRE}"
InstallDirRegKey HKCU "Software\${NOMBRE}" "Carpeta"
BrandingText "${NOMBRE} ${VERSION}"

!define MUI_ICON "${ORIGEN}\velkor_icon.ico"
!define MUI_UNICON "${ORIGEN}\velkor_icon.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\velkor-tax.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Spanish"

Section "Velkor Tax"
  SetOutPath "$INSTDIR"
  ; Programa, bibliotecas e imágenes: una actualización los reemplaza.
  SetOverwrite on
  File /r /x RAG.csv /x Logica.csv /x UVT.csv /x Plazos.csv "${ORIGEN}\*"
  ; Datos: una actualización nunca pisa lo que el programa o el asesor agregaron.
  SetOverwrite off
  File "${ORIGEN}\RAG.csv"
  File "${ORIGEN}\Logica.csv"
  !if /FileExists "${ORIGEN}\UVT.csv"
    File "${ORIGEN}\UVT.csv"
  !endif
  !if /FileExists "${ORIGEN}\Plazos.csv"
    File "${ORIGEN}\Plazos.csv"
  !endif
  SetOverwrite on

  WriteUninstaller "$INSTDIR\Desinstalar.exe"
  CreateShortcut "$SMPROGRAMS\${NOMBRE}.lnk" "$INSTDIR\velkor-tax.exe" "" \
    "$INSTDIR\velkor_icon.ico" 0
  WriteRegStr HKCU "Software\${NOMBRE}" "Carpeta" "$INSTDIR"
  WriteRegStr HKCU "${CLAVE_DESINSTALAR}" "DisplayName" "${NOMBRE}"
  WriteRegStr HKCU "${CLAVE_DESINSTALAR}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${CLAVE_DESINSTALAR}" "Publisher" "Velkor Tax"
  WriteRegStr HKCU "${CLAVE_DESINSTALAR}" "DisplayIcon" "$INSTDIR\velkor_icon.ico"
  WriteRegStr HKCU "${CLAVE_DESINSTALAR}" "UninstallString" '"$INSTDIR\Desinstalar.exe"'
  WriteRegStr HKCU "${CLAVE_DESINSTALAR}" "QuietUninstallString" '"$INSTDIR\Desinstalar.exe" /S'
  WriteRegDWORD HKCU "${CLAVE_DESINSTALAR}" "NoModify" 1
  WriteRegDWORD HKCU "${CLAVE_DESINSTALAR}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\${NOMBRE}.lnk"
  Delete "$INSTDIR\*.exe"
  Delete "$INSTDIR\*.dll"
  Delete "$INSTDIR\qt.conf"
  Delete "$INSTDIR\*.cierre"
  Delete "$INSTDIR\velkor_icon.ico"
  Delete "$INSTDIR\velkor_logo_small.png"
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\styles"
  RMDir /r "$INSTDIR\imageformats"
  RMDir /r "$INSTDIR\translations"
  ; Lo aprendido se borra solo si el asesor lo pide (en modo silencioso se conserva).
  MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 \
    "¿Borrar también los conceptos y reglas que el programa aprendió (RAG.csv, Logica.csv, UVT.csv y Plazos.csv)?$\r$\n$\r$\nSi responde No, quedan en $INSTDIR y en $APPDATA\${NOMBRE} para una próxima instalación." \
    /SD IDNO IDNO conservar
  Delete "$INSTDIR\RAG.csv"
  Delete "$INSTDIR\Logica.csv"
  Delete "$INSTDIR\UVT.csv"
  Delete "$INSTDIR\Plazos.csv"
  RMDir /r "$APPDATA\${NOMBRE}"
conservar:
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${CLAVE_DESINSTALAR}"
  DeleteRegKey HKCU "Software\${NOMBRE}"
SectionEnd
