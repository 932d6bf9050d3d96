/* Shared pieces of the dialog templates.  Each .dlg file holds one template
   body; the resource script includes it once per layout with DIALOG_ID and
   LAYOUT set, so a right-to-left twin cannot drift from its left-to-right
   original.  Every .dlg file undefines both at its end. */
#pragma once

#define LTR 0
#define RTL WS_EX_LAYOUTRTL

#define POPUP_STYLE   DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
#define NO_MENU_STYLE DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION
#define CHILD_STYLE   DS_SETFONT | DS_CONTROL | WS_CHILD

/* 8 point, weight 400 (normal), not italic, default character set (1). */
#define SANS_FONT  FONT 8, "MS Sans Serif", 400, 0, 1
#define SHELL_FONT FONT 8, "MS Shell Dlg", 400, 0, 1

#define HIDDEN NOT WS_VISIBLE
#define DROPLIST CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP
#define OWNER_DRAWN BS_OWNERDRAW | WS_TABSTOP
#define SUNKEN SS_SUNKEN
#define NUMBER_FIELD ES_CENTER | ES_NUMBER | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP
#define PICTURE SS_BITMAP | SS_CENTERIMAGE
#define SLIDER_CLASS "msctls_trackbar32"
#define SLIDER_STYLE TBS_BOTH | TBS_NOTICKS | WS_TABSTOP
#define TREE_CLASS "SysTreeView32"
#define TREE_STYLE TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP
