// The RTSP side of a session, as the connect sequence, Play, Pause and
// Disconnect use it.
#pragma once

struct StreamSession;

// Step 9 of the connect sequence: the RTSP client for the session's camera
// (URL record and settings in place), set up with the session's transport.
int ConnectRtsp(StreamSession& s);
// Starts receiving; the RTSP client's code on failure.
int PlayRtsp(StreamSession& s);
// Sends the pause toggle.
int ToggleRtspPause(StreamSession& s);
// Stops, detaches and deletes the RTSP client.
void DisconnectRtsp(StreamSession& s);
