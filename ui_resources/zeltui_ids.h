/* Control identifiers of the settings dialogs: the user interface that loads
   zeltui addresses every control it reads, shows or relabels by these.  Fixed
   labels and frames that nothing changes are IDC_STATIC.  A right-to-left
   template uses the identifiers of its left-to-right twin. */
#pragma once

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

/* Main settings page (101, 174). */
#define IDC_BASIC_GROUP             1001
#define IDC_PAPER_TYPE_LABEL        1002
#define IDC_PAPER_TYPE              1003
#define IDC_PAPER_SOURCE_LABEL      1004
#define IDC_PAPER_SOURCE            1005
#define IDC_QUALITY_LABEL           1006
#define IDC_QUALITY                 1007
#define IDC_PORTRAIT                1008
#define IDC_LANDSCAPE               1009
#define IDC_SIZE_LABEL              1010
#define IDC_SIZE                    1011
#define IDC_SIZE_BUTTON             1012
#define IDC_BORDERLESS              1013
#define IDC_ORIENTATION_PREVIEW     1014
#define IDC_RESOLUTION              1015
#define IDC_SAVING_GROUP            1016
#define IDC_TWO_SIDED_LABEL         1017
#define IDC_TWO_SIDED               1018
#define IDC_FLIP_PAGES_UP           1019
#define IDC_PRESERVE_LAYOUT         1020
#define IDC_PAGES_PER_SHEET_LABEL   1021
#define IDC_PAGES_PER_SHEET         1022
#define IDC_PAGE_ORDER_LABEL        1023
#define IDC_PAGE_ORDER              1024
#define IDC_BOOKLET_LABEL           1025
#define IDC_BOOKLET                 1026
#define IDC_MAIN_SERVICES           1027
#define IDC_MAIN_HELP               1028
#define IDC_MAIN_HIDDEN_LABEL       1029
#define IDC_MAIN_ICON               1030
#define IDC_MAIN_COLOR_GROUP        1031
#define IDC_QV_GROUP                1032
#define IDC_MAIN_FACTORY_DEFAULTS   1033
/* Hidden empty labels for texts the interface sets at run time; they hold
   the rest of the page's identifier range. */
#define IDC_MAIN_RUNTIME_TEXT1      1034
#define IDC_MAIN_RUNTIME_TEXT2      1035
#define IDC_MAIN_RUNTIME_TEXT3      1036
#define IDC_MAIN_RUNTIME_TEXT4      1037
#define IDC_RESIZING_GROUP          1346
#define IDC_ACTUAL_SIZE             1347
#define IDC_SCALE_TO_PAPER          1348
#define IDC_RESIZING                1349
#define IDC_QV_LIST                 1361
#define IDC_REMOVE_RED_EYE          1362

/* Shared by the main page and the colour page. */
#define IDC_PRINT_IN_COLOR          1040
#define IDC_PRINT_IN_GRAY           1041
#define IDC_COLOR_MODE              1042
#define IDC_SHOW_PREVIEW            1052
#define IDC_COLOR_MANAGEMENT_LABEL  1118
#define IDC_COLOR_MANAGEMENT        1119

/* Colour page (103, 168). */
#define IDC_COLOR_GROUP             1043
#define IDC_COLOR_PREVIEW           1044
#define IDC_ADVANCED_COLOR          1045
#define IDC_FACTORY_DEFAULTS        1046
#define IDC_COLOR_SERVICES          1047
#define IDC_COLOR_HELP              1048
#define IDC_COLOR_ICON              1049
#define IDC_RENDERING_INTENT_LABEL  1120
#define IDC_RENDERING_INTENT        1121
#define IDC_CARTRIDGES_LABEL        1122
#define IDC_CARTRIDGES              1123
#define IDC_ICM_PROFILE_LABEL       1124
#define IDC_ICM_PROFILE             1125
/* Hidden empty labels for texts the interface sets at run time. */
#define IDC_COLOR_RUNTIME_TEXT1     1126
#define IDC_COLOR_RUNTIME_TEXT2     1127

/* Colour adjustment (104, 175): a slider and its number field per setting. */
#define IDC_BRIGHTNESS              1501
#define IDC_BRIGHTNESS_VALUE        1502
#define IDC_SATURATION              1503
#define IDC_SATURATION_VALUE        1504
#define IDC_COLOR_TONE              1505
#define IDC_COLOR_TONE_VALUE        1506
#define IDC_CYAN                    1507
#define IDC_CYAN_VALUE              1508
#define IDC_MAGENTA                 1509
#define IDC_MAGENTA_VALUE           1510
#define IDC_YELLOW                  1511
#define IDC_YELLOW_VALUE            1512
#define IDC_BLACK                   1513
#define IDC_BLACK_VALUE             1514
#define IDC_CYAN_TOGGLE             1515
#define IDC_MAGENTA_TOGGLE          1516
#define IDC_YELLOW_TOGGLE           1517
#define IDC_BLACK_TOGGLE            1518
#define IDC_BEFORE_PICTURE          1519
#define IDC_AFTER_PICTURE           1520

/* Printing shortcuts page (107, 167). */
#define IDC_SHORTCUTS               1551
#define IDC_SHORTCUT_SAVE           1552
#define IDC_SHORTCUT_DELETE         1553
#define IDC_SHORTCUT_RESET          1554
#define IDC_SHORTCUT_ICON           1555
#define IDC_SHORTCUT_PREVIEW        1556
#define IDC_PS_STATIC1              1557
#define IDC_PS_LIST1                1558
#define IDC_PS_STATIC2              1559
#define IDC_PS_LIST2                1560
#define IDC_PS_STATIC3              1561
#define IDC_PS_LIST3                1562
#define IDC_PS_STATIC4              1563
#define IDC_PS_LIST4                1564
#define IDC_PS_STATIC5              1565
#define IDC_PS_LIST5                1566
#define IDC_PS_STATIC6              1567
#define IDC_PS_LIST6                1568
#define IDC_PS_CHECK1               1569
#define IDC_PS_CHECK2               1570
#define IDC_PS_BUTTON               1571
#define IDC_SHORTCUT_HELP           1572

/* Resolution information boxes: 124 and 133 (with twins) share one set, 162 has its own. */
#define IDC_BLACK_DPI               1601
#define IDC_COLOR_INPUT_DPI         1602
#define IDC_COLOR_OUTPUT            1603
#define IDC_BLACK_DPI_2             1611
#define IDC_COLOR_INPUT_DPI_2       1612
#define IDC_COLOR_OUTPUT_2          1613

/* Run-time form (125, 169). */
#define IDC_FORM_GROUP1             1651
#define IDC_FORM_GROUP2             1652
#define IDC_FORM_GROUP3             1653
#define IDC_FORM_GROUP4             1654
#define IDC_FORM_EDIT1              1655
#define IDC_FORM_EDIT2              1656
#define IDC_FORM_EDIT3              1657
#define IDC_FORM_CHECK              1658
#define IDC_FORM_RADIO1             1659
#define IDC_FORM_RADIO2             1660
#define IDC_FORM_LABEL1             1661
#define IDC_FORM_LABEL2             1662
#define IDC_FORM_LABEL3             1663
#define IDC_FORM_BUTTON1            1664
#define IDC_FORM_BUTTON2            1665

/* Message boxes: the message and its check box. */
#define IDC_WARNING_MESSAGE         1701
#define IDC_WARNING_CHECK           1702
#define IDC_SHORTCUT_NAME           1711
#define IDC_MAXDPI_MESSAGE          1761
#define IDC_MAXDPI_DONT_SHOW        1762
#define IDC_PHOTO_MESSAGE1          1771
#define IDC_PHOTO_MESSAGE2          1772
#define IDC_PHOTO_DONT_SHOW         1773
#define IDC_NOTICE_MESSAGE          2051
#define IDC_NOTICE_CHECK            2052

/* Run-time page (163, 171). */
#define IDC_PAGE_TITLE              1721
#define IDC_PAGE_LINE1              1722
#define IDC_PAGE_LINE2              1723
#define IDC_PAGE_LIST1_LABEL        1724
#define IDC_PAGE_LIST1              1725
#define IDC_PAGE_LIST2_LABEL        1726
#define IDC_PAGE_LIST2              1727
#define IDC_PAGE_ICON               1728

/* Tree views of paper sizes (180, 218) and paper types (193, 194). */
#define IDC_METRIC                  1751
#define IDC_ENGLISH                 1752
#define IDC_PAPER_SIZES             1753
#define IDC_PAPER_TYPES             1781

/* Advanced page (196, 197). */
#define IDC_FEATURES_GROUP          1801
#define IDC_MINIMIZE_MARGINS        1802
#define IDC_MAXIMUM_DPI             1803
#define IDC_QV_TECHNOLOGIES         1804
#define IDC_INK_VOLUME_LABEL        1805
#define IDC_INK_VOLUME              1806
#define IDC_INK_VOLUME_CHANGE       1807
#define IDC_DRY_TIME_LABEL          1808
#define IDC_DRY_TIME                1809
#define IDC_DRY_TIME_CHANGE         1810
#define IDC_POSTER_LABEL            1811
#define IDC_POSTER                  1812
#define IDC_SELECT_TILES            1813
#define IDC_LAYOUT_GROUP            1814
#define IDC_ADV_PAGE_ORDER_LABEL    1815
#define IDC_BACK_TO_FRONT           1816
#define IDC_FRONT_TO_BACK           1817

/* Slider boxes (198-203) share their slider. */
#define IDC_SLIDER                  1831

/* Tile selection (204-211): tile n is IDC_TILE_FIRST + n - 1. */
#define IDC_TILE_FIRST              1901
#define IDC_TILE_COUNT              1930
#define IDC_SELECT_ALL              1931
#define IDC_REMOVE_ALL              1932

/* Support dialogs (212-215): labels and fields 839-885, number fields 457-466. */
#define IDC_SUPPORT_FIRST           839
#define IDC_SUPPORT_NUMBER_FIRST    457
#define IDC_SUPPORT_SHORT_FIRST     878
#define IDC_SUPPORT_SHORT_NUMBER_FIRST 462

/* Feature unavailable (216, 217): two frames and eighteen labels, n = 1..18. */
#define IDC_UNAVAILABLE_GROUP1      2001
#define IDC_UNAVAILABLE_GROUP2      2002
#define IDC_UNAVAILABLE_LABEL_FIRST 2003
