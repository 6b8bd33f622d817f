// Where the frame sends one device event: a plain decision over what the
// handler gathers, so that the rules are tested without a window or database.
#pragma once

// What the frame knows of an event when it arrives.
struct tagDeviceEventFacts {
    int nCode;         // EVENT_CODE_*
    bool bAccepted;    // the user's device and event filters select it
    bool bHasText;     // its event item has a name
    int nVendorCode;   // of the device's model
    bool bRaisedHere;  // raised by this frame's tiles (not a record sent again)
};

// The destinations; the handler applies them in this order.
struct tagDeviceEventRoute {
    int nTreeMark;      // the channel's camera mark on both screens' trees: -1 untouched, 0 off, 1 on
    bool bPane;         // the normal-event pane shows it
    bool bDeviceState;  // the device's event state takes it
    bool bTiles;        // the tiles of the device's channel take it
    bool bSiteMap;      // the map viewer is told
};

tagDeviceEventRoute RouteDeviceEvent(const tagDeviceEventFacts& facts);
// Relay events and negative codes go nowhere; their text is not even read.
bool IsDeviceEventDropped(int nCode);
