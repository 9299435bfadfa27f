; Instalador de Velkor Tax para Windows (NSIS 3, 64 bits).
; Por usuario y sin permisos de administrador: la carpeta del programa queda escribible, que es
; donde el programa agrega lo que aprende (RAG.csv, Logica.csv).
;   makensis -DDATOS=velkor.nsh -DORIGEN=carpeta_con_los_archivos -DSALIDA=instalador.exe instalador.nsi
; velkor.nsh lo genera CMake con la versión del proyecto y la marca (las de los .exe).
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "${DATOS}"
!include "MUI2.nsh"
!include "nsDialogs.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "StrFunc.nsh"
${UnStrLoc}

!define NOMBRE "${PRODUCTO}"
!define CLAVE_DESINSTALAR "Software\Microsoft\Windows\CurrentVersion\Uninstall\VelkorTax"

Name "${NOMBRE} ${VERSION}"
OutFile "${SALIDA}"
InstallDir "$LOCALAPPDATA\Programs\${NOMBRE}"
InstallDirRegKey HKCU "Software\${NOMBRE}" "Carpeta"
BrandingText "${MARCA} • ${NOMBRE} ${VERSION}"

Var Anterior          ; versión ya instalada, vacío si no hay
Var CarpetaAnterior   ; su carpeta
Var TextoCarpeta      ; texto de la página de la carpeta (dice si es una actualización)
Var Borrar            ; desinstalar: 1 si el asesor pidió borrar lo aprendido y los datos
Var CasillaBorrar
Var CarpetaUsuario    ; desinstalar: carpeta de datos del usuario

!define MUI_ICON "${ORIGEN}\velkor_icon.ico"
!define MUI_UNICON "${ORIGEN}\velkor_icon.ico"
; Sin aviso al cancelar: sería un MessageBox, con los botones en el idioma de Windows.

!define MUI_WELCOMEPAGE_TITLE "Bienvenido a ${NOMBRE} ${VERSION}"
!define MUI_WELCOMEPAGE_TEXT "Este asistente instala ${NOMBRE}, el procesador de exógena DIAN de ${MARCA}, para su usuario de Windows; no necesita permisos de administrador.$\r$\n$\r$\nSi ya tiene ${NOMBRE} instalado, se actualiza el programa y se conserva lo que usted le enseñó (RAG.csv, Logica.csv).$\r$\n$\r$\nPulse Siguiente para continuar."
!insertmacro MUI_PAGE_WELCOME
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_DIRECTORYPAGE_TEXT_TOP "$TextoCarpeta"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "${NOMBRE} quedó instalado"
!define MUI_FINISHPAGE_TEXT "${NOMBRE} ${VERSION} está en $INSTDIR.$\r$\n$\r$\nPulse Terminar para cerrar este asistente."
!define MUI_FINISHPAGE_RUN "$INSTDIR\velkor-tax.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Abrir ${NOMBRE} ahora"
!insertmacro MUI_PAGE_FINISH

UninstPage custom un.PaginaDatos un.PaginaDatosSalir
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; Un solo idioma: páginas, botones y avisos en español sea cual sea el idioma de Windows.
!insertmacro MUI_LANGUAGE "Spanish"

; Versión y marca del instalador (Propiedades > Detalles), como las de los programas.
VIProductVersion "${VERSION_CUATRO}"
VIFileVersion "${VERSION_CUATRO}"
VIAddVersionKey /LANG=${LANG_SPANISH} "ProductName" "${NOMBRE}"
VIAddVersionKey /LANG=${LANG_SPANISH} "CompanyName" "${MARCA}"
VIAddVersionKey /LANG=${LANG_SPANISH} "FileDescription" "Instalador de ${NOMBRE}"
VIAddVersionKey /LANG=${LANG_SPANISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SPANISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SPANISH} "LegalCopyright" "${DERECHOS}"
VIAddVersionKey /LANG=${LANG_SPANISH} "OriginalFilename" "VelkorTax-${VERSION}-instalador.exe"

Function .onInit
  ; Una instalación anterior de este usuario: la página de la carpeta dice que se actualiza.
  ReadRegStr $Anterior HKCU "${CLAVE_DESINSTALAR}" "DisplayVersion"
  ReadRegStr $0 HKCU "Software\${NOMBRE}" "Carpeta"
  ; $INSTDIR ya es esa carpeta (InstallDirRegKey), salvo que /D diga otra.
  ${If} $Anterior != ""
  ${AndIf} $0 != ""
  ${AndIf} ${FileExists} "$0\velkor-tax.exe"
    StrCpy $CarpetaAnterior $0
    StrCpy $TextoCarpeta "Se actualizará ${NOMBRE} $Anterior en $0; lo aprendido se conserva.$\r$\n$\r$\nPara instalarlo en otra carpeta, elíjala abajo (la instalación anterior queda donde está)."
  ${Else}
    StrCpy $Anterior ""
    StrCpy $CarpetaAnterior ""
    StrCpy $TextoCarpeta "${NOMBRE} se instalará, solo para su usuario, en la carpeta siguiente. Para elegir otra, pulse Examinar."
  ${EndIf}
FunctionEnd

Section "${NOMBRE}" SecPrograma
  SectionIn RO
  SetOutPath "$INSTDIR"
  ${If} $CarpetaAnterior == $INSTDIR
    DetailPrint "Actualizando ${NOMBRE} $Anterior a ${VERSION}; lo aprendido se conserva."
  ${EndIf}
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
  WriteRegStr HKCU "Software\${NOMBRE}" "Carpeta" "$INSTDIR"
  WriteRegStr HKCU "${CLAVE_DESINSTALAR}" "DisplayName" "${NOMBRE}"
  WriteRegStr HKCU "${CLAVE_DESINSTALAR}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${CLAVE_DESINSTALAR}" "Publisher" "${MARCA}"
  WriteRegStr HKCU "${CLAVE_DESINSTALAR}" "DisplayIcon" "$INSTDIR\velkor-tax.exe,0"
  WriteRegStr HKCU "${CLAVE_DESINSTALAR}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${CLAVE_DESINSTALAR}" "UninstallString" '"$INSTDIR\Desinstalar.exe"'
  WriteRegStr HKCU "${CLAVE_DESINSTALAR}" "QuietUninstallString" '"$INSTDIR\Desinstalar.exe" /S'
  WriteRegDWORD HKCU "${CLAVE_DESINSTALAR}" "NoModify" 1
  WriteRegDWORD HKCU "${CLAVE_DESINSTALAR}" "NoRepair" 1
  ; Tamaño en KiB, como lo muestra «Aplicaciones instaladas».
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${CLAVE_DESINSTALAR}" "EstimatedSize" $0
SectionEnd

Section "Acceso directo en el menú Inicio" SecMenu
  CreateShortcut "$SMPROGRAMS\${NOMBRE}.lnk" "$INSTDIR\velkor-tax.exe" "" \
    "$INSTDIR\velkor-tax.exe" 0
SectionEnd

Section /o "Crear acceso directo en el escritorio" SecEscritorio
  CreateShortcut "$DESKTOP\${NOMBRE}.lnk" "$INSTDIR\velkor-tax.exe" "" "$INSTDIR\velkor-tax.exe" 0
SectionEnd

; Desinstalar: una página pregunta qué hacer con lo aprendido y los archivos de datos, con
; botones del asistente (en español); un MessageBox los tendría en el idioma de Windows.
!macro AgregarSiExiste carpeta archivo salida
  ${If} ${FileExists} "${carpeta}\${archivo}"
    ${If} ${salida} != ""
      StrCpy ${salida} "${salida}, "
    ${EndIf}
    StrCpy ${salida} "${salida}${archivo}"
  ${EndIf}
!macroend
!macro ListaDatos carpeta salida
  StrCpy ${salida} ""
  !insertmacro AgregarSiExiste "${carpeta}" RAG.csv ${salida}
  !insertmacro AgregarSiExiste "${carpeta}" Logica.csv ${salida}
  !insertmacro AgregarSiExiste "${carpeta}" UVT.csv ${salida}
  !insertmacro AgregarSiExiste "${carpeta}" Plazos.csv ${salida}
!macroend

Function un.onInit
  StrCpy $Borrar 0
  StrCpy $CarpetaUsuario "$APPDATA\${NOMBRE}"
FunctionEnd

Function un.PaginaDatos
  !insertmacro ListaDatos "$INSTDIR" $1
  !insertmacro ListaDatos "$CarpetaUsuario" $2
  ${If} $1 == ""
  ${AndIf} $2 == ""
    Abort  ; nada que preguntar
  ${EndIf}
  ; Lo aprendido y los datos que hay, para nombrar solo esos.
  StrCpy $4 "$1 $2"
  StrCpy $5 ""
  ${UnStrLoc} $6 "$4" "UVT.csv" ">"
  ${If} $6 != ""
    StrCpy $5 "UVT.csv"
  ${EndIf}
  ${UnStrLoc} $6 "$4" "Plazos.csv" ">"
  ${If} $6 != ""
    ${If} $5 != ""
      StrCpy $5 "$5 y Plazos.csv"
    ${Else}
      StrCpy $5 "Plazos.csv"
    ${EndIf}
  ${EndIf}
  StrCpy $7 "está"
  ${If} $5 != ""
    StrCpy $5 " y los archivos de datos $5"
    StrCpy $7 "están"
  ${EndIf}
  ; Solo las carpetas que existen y tienen datos.
  StrCpy $3 ""
  ${If} $1 != ""
    StrCpy $3 "$3$\r$\n      $INSTDIR  ($1)"
  ${EndIf}
  ${If} $2 != ""
    StrCpy $3 "$3$\r$\n      $CarpetaUsuario  ($2)"
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "Lo aprendido y los archivos de datos" \
    "Elija si se conservan para una próxima instalación."
  nsDialogs::Create 1018
  Pop $0
  ${If} $0 == error
    Abort
  ${EndIf}
  ${NSD_CreateLabel} 0 0 100% 100u "Lo que usted le enseñó a ${NOMBRE} (los conceptos de RAG.csv y las reglas de Logica.csv)$5 $7 en:$\r$\n$3$\r$\n$\r$\nSi los conserva, una próxima instalación en la misma carpeta sigue con lo aprendido. Si los borra, no se pueden recuperar."
  Pop $0
  ${NSD_CreateCheckbox} 0 110u 100% 12u "&Borrar también lo aprendido y los archivos de datos"
  Pop $CasillaBorrar
  ${NSD_Uncheck} $CasillaBorrar
  nsDialogs::Show
FunctionEnd

Function un.PaginaDatosSalir
  ${NSD_GetState} $CasillaBorrar $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $Borrar 1
  ${Else}
    StrCpy $Borrar 0
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\${NOMBRE}.lnk"
  Delete "$DESKTOP\${NOMBRE}.lnk"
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
  ${If} $Borrar == 1
    Delete "$INSTDIR\RAG.csv"
    Delete "$INSTDIR\Logica.csv"
    Delete "$INSTDIR\UVT.csv"
    Delete "$INSTDIR\Plazos.csv"
    RMDir /r "$CarpetaUsuario"
  ${EndIf}
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${CLAVE_DESINSTALAR}"
  DeleteRegKey HKCU "Software\${NOMBRE}"
SectionEnd
