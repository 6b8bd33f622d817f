// The widget that shows a render window's pictures: drawn in software, or
// through OpenGL where the platform has it.
#pragma once

#include "zyvrender/ZyvVideoRender.h"

#include <QtGui/QImage>

class QWidget;

class ZyvSurface {
public:
    virtual ~ZyvSurface() = default;
    virtual QWidget* Widget() = 0;
    // What the surface shows now.
    virtual QImage Grab() = 0;
    virtual bool IsOpenGL() const = 0;

    CZyvPicturePtr pic;
    bool painted = true;  // the current picture has been shown
    // Without a picture: the fill colour (FillColor), else black.
    bool filled = false;
    COLORREF fill = 0;
};

// Whether OpenGL drawing works here (a context can be made current); false
// on the offscreen platform, or when ZYV_RENDER=software.
bool ZyvOpenGLAvailable();
// An OpenGL surface, or null when none can be made.
ZyvSurface* ZyvMakeGLSurface(QWidget* parent, CZyvVideoRender* owner);
