#pragma once
// Numbers of the window's resources and controls. Resources are asked for by
// number (GetResourceData, GetResourceString); the control ids are the ids of
// the dialog templates' controls.

namespace corvantis {

inline constexpr int VS_VERSION_INFO = 1;
inline constexpr int IDD_ABOUTBOX = 100;     // About box template
inline constexpr int IDS_ABOUTBOX = 101;     // "&About Corvantis..."
inline constexpr int IDD_MAIN_DIALOG = 102;  // main dialog template
inline constexpr int IDR_MAINFRAME = 128;    // application icon: 32 x 32 and 16 x 16
inline constexpr int IDB_BANNER = 130;       // banner picture, 612 x 86

// The About command. System-menu commands keep their low four bits for the
// platform, so every id from 16 to 31 means this command.
inline constexpr int IDM_ABOUTBOX = 0x0010;

// Control ids. The About box's two links reuse 1008 and 1009, which mean
// other controls in the main dialog.
enum ControlId : int {
    IDC_PROGRESS = 1000,
    IDC_SOURCE_LOG = 1001,
    IDC_OUTPUT_XML = 1002,
    IDC_OPEN = 1003,
    IDC_SAVE = 1004,
    IDC_CONVERT = 1005,
    IDC_BANNER = 1006,
    IDC_PRODUCT_LINK = 1007,
    IDC_ADVERT_LINK = 1008,
    IDC_LOCAL_TIME = 1009,
    IDC_VIEW_LOG = 1010,
    IDC_XML_LOG = 1011,
    IDC_BROWSE = 1012,
    IDC_SHOW_IN_BROWSER = 1013,
    IDC_ANALIZE = 1014,
    IDC_TOTAL_VISITORS = 1015,
    IDC_TOTAL_PAGES = 1016,
    IDC_TOTAL_KB = 1017,
    IDC_VISITOR_LIST = 1018,

    IDC_NOTICE_LINK = 1008,
    IDC_HOMEPAGE_LINK = 1009,
};

}  // namespace corvantis
