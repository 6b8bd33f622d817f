// Drawing pictures through OpenGL: the Y, U and V planes go to three
// textures and a fragment program converts them while the quad is scaled
// onto the window; the zoom is a part of the textures, inverting swaps the
// quad's rows. On-screen text and the drawing context's overlay are painted
// over it.
#include "Surface_p.h"

#include <QtGui/QOffscreenSurface>
#include <QtGui/QOpenGLContext>
#include <QtGui/QOpenGLFunctions>
#include <QtGui/QPainter>
#include <QtOpenGL/QOpenGLShaderProgram>
#include <QtOpenGLWidgets/QOpenGLWidget>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Positions arrive already in clip space (-1 to 1), so they pass through unchanged. The texture
// coordinates are interpolated between the corners, and that does the scaling.
const char* kVertex = R"(
attribute vec2 pos;
attribute vec2 tc;
varying vec2 v_tc;
void main() {
    gl_Position = vec4(pos, 0.0, 1.0);
    v_tc = tc;
}
)";

// BT.601, as the software conversion; limited or full range.
const char* kFragment = R"(
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D ty;
uniform sampler2D tu;
uniform sampler2D tv;
uniform float full;
varying vec2 v_tc;
void main() {
    float y = texture2D(ty, v_tc).r;
    float u = texture2D(tu, v_tc).r - 0.5019608;
    float v = texture2D(tv, v_tc).r - 0.5019608;
    vec3 rgb;
    if (full > 0.5) {
        rgb = vec3(y + 1.402 * v, y - 0.344136 * u - 0.714136 * v, y + 1.772 * u);
    } else {
        y = 1.164384 * (y - 0.0627451);
        rgb = vec3(y + 1.596027 * v, y - 0.391762 * u - 0.812968 * v, y + 2.017232 * u);
    }
    gl_FragColor = vec4(clamp(rgb, 0.0, 1.0), 1.0);
}
)";

// 8-bit planar YUV with its chroma subsampling; false for anything else.
bool Planar8(int format, int* log2w, int* log2h, bool* full) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    // Only the first three components are checked, so an alpha plane is ignored. Grey formats fail
    // on the component count, 10-bit ones on the depth and packed YUYV on the planar flag. On
    // failure the outputs keep the caller's values.
    if (!d || d->nb_components < 3 || (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BE)) ||
        !(d->flags & AV_PIX_FMT_FLAG_PLANAR) || d->comp[0].depth != 8 || d->comp[1].depth != 8 || d->comp[2].depth != 8)
        return false;
    *log2w = d->log2_chroma_w;
    *log2h = d->log2_chroma_h;
    *full = format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P ||
            format == AV_PIX_FMT_YUVJ440P;
    // The shifts are log2 factors: 4:2:0 gives 1 and 1, 4:2:2 gives 1 and 0, 4:4:4 gives 0 and 0.
    return true;
}

}  // namespace

// The owner sets pic, painted and filled and asks for an update; the drawing happens later in
// paintGL, which reads the zoom, inversion and overlay back from the owner at that moment.
class ZyvGLSurface : public QOpenGLWidget, public ZyvSurface, protected QOpenGLFunctions {
public:
    ZyvGLSurface(QWidget* parent, CZyvVideoRender* owner) : QOpenGLWidget(parent), m_owner(owner) {
        // Mouse events go to the render window beneath, as if the surface were not there.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    ~ZyvGLSurface() override {
        // Textures and program belong to this widget's context, which must be current to free them
        // and is gone once the base destructor has run. Without m_ready there is nothing to free,
        // as a failed setup deletes its program itself.
        if (m_ready) {
            makeCurrent();
            glDeleteTextures(3, m_tex);
            delete m_program;
            doneCurrent();
        }
    }
    QWidget* Widget() override { return this; }
    // Grabbing renders a frame, so it runs paintGL too.
    QImage Grab() override { return grabFramebuffer(); }
    bool IsOpenGL() const override { return true; }

protected:
    void showEvent(QShowEvent* e) override {
        QOpenGLWidget::showEvent(e);
        m_owner->OnSurfaceShown();
    }
    // Qt calls this with the context current before the first paintGL. When the shaders fail,
    // m_ready stays false and paintGL converts in software instead.
    void initializeGL() override {
        initializeOpenGLFunctions();
        m_program = new QOpenGLShaderProgram();
        if (!m_program->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertex) ||
            !m_program->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragment)) {
            delete m_program;
            m_program = nullptr;
            return;
        }
        // Locations take effect only at the link, so they are bound before it; paintGL relies on 0
        // and 1.
        m_program->bindAttributeLocation("pos", 0);
        m_program->bindAttributeLocation("tc", 1);
        if (!m_program->link()) {
            delete m_program;
            m_program = nullptr;
            return;
        }
        glGenTextures(3, m_tex);
        for (GLuint t : m_tex) {
            glBindTexture(GL_TEXTURE_2D, t);
            // The default minifying filter needs mipmaps, which are not uploaded here; without
            // this the textures would be incomplete.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            // The default wrap mode repeats, which would blend the opposite edge into the
            // picture's border.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        m_ready = true;
    }

    void paintGL() override {
        if (!pic && filled)
            glClearColor(GetRValue(fill) / 255.f, GetGValue(fill) / 255.f, GetBValue(fill) / 255.f, 1);
        else
            glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // A reference of its own keeps the picture alive to the end, even if the handler called
        // from OnPainted replaces pic.
        CZyvPicturePtr p = pic;
        int cw = 0, ch = 0;
        bool full = false;
        if (p && m_ready && m_program && Planar8(p->GetPixelFormat(), &cw, &ch, &full)) {
            const int w = p->GetWidth(), h = p->GetHeight();
            Upload(0, *p, w, h);
            // Chroma sizes round up so that an odd last column or row keeps its sample: 353 pixels
            // at shift 1 give (353 + 1) >> 1 = 177.
            Upload(1, *p, (w + (1 << cw) - 1) >> cw, (h + (1 << ch) - 1) >> ch);
            Upload(2, *p, (w + (1 << cw) - 1) >> cw, (h + (1 << ch) - 1) >> ch);
            // The zoom is a part of the picture, clipped to it.
            RECT z = m_owner->GetZoom();
            float l = 0, t = 0, r = 1, b = 1;
            // Pixels become fractions of the texture: in a picture 640 wide, a zoom from 160 to
            // 480 gives 0.25 to 0.75. An empty zoom keeps 0 to 1.
            if (z.right > z.left && z.bottom > z.top) {
                l = std::max(0.f, float(z.left) / w);
                t = std::max(0.f, float(z.top) / h);
                r = std::min(1.f, float(z.right) / w);
                b = std::min(1.f, float(z.bottom) / h);
            }
            if (m_owner->IsInvert()) std::swap(t, b);
            // Two triangles: top-left, bottom-left, top-right, bottom-right.
            const GLfloat quad[] = {-1, 1, l, t, -1, -1, l, b, 1, 1, r, t, 1, -1, r, b};
            // The framebuffer is in device pixels, the widget in logical ones: 640 wide at ratio
            // 1.5 needs a viewport of 960.
            glViewport(0, 0, static_cast<GLsizei>(width() * devicePixelRatioF()),
                       static_cast<GLsizei>(height() * devicePixelRatioF()));
            m_program->bind();
            for (int i = 0; i < 3; ++i) {
                glActiveTexture(GL_TEXTURE0 + i);
                glBindTexture(GL_TEXTURE_2D, m_tex[i]);
            }
            // Samplers take the number of the texture unit, not the texture's name.
            m_program->setUniformValue("ty", 0);
            m_program->setUniformValue("tu", 1);
            m_program->setUniformValue("tv", 2);
            m_program->setUniformValue("full", full ? 1.0f : 0.0f);
            m_program->enableAttributeArray(0);
            m_program->enableAttributeArray(1);
            // Each corner is four floats, position then texture coordinates, hence the 16-byte
            // stride and the offset of 2 below. The array is read at glDrawArrays, so it must live
            // until then.
            m_program->setAttributeArray(0, GL_FLOAT, quad, 2, 4 * sizeof(GLfloat));
            m_program->setAttributeArray(1, GL_FLOAT, quad + 2, 2, 4 * sizeof(GLfloat));
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            m_program->disableAttributeArray(0);
            m_program->disableAttributeArray(1);
            m_program->release();
            glActiveTexture(GL_TEXTURE0);
        } else if (p) {
            // Not planar 8-bit YUV: convert in software and paint the result.
            if (m_soft.width() != width() || m_soft.height() != height())
                m_soft = QImage(width(), height(), QImage::Format_RGB32);
            const RECT z = m_owner->GetZoom();
            // Also reached when the shaders could not be built. If the conversion fails, the
            // cleared black stays.
            if (m_cs.ToBGRA(*p, m_soft.bits(), static_cast<int>(m_soft.bytesPerLine()), width(), height(),
                            m_owner->IsInvert(), &z)) {
                // This painter must end with its block, since a second one cannot begin on the
                // widget while it is active.
                QPainter painter(this);
                painter.drawImage(0, 0, m_soft);
            }
        }
        QPainter painter(this);
        if (p) {
            // The drawing context's overlay: its non-black pixels over the video.
            QImage over(width(), height(), QImage::Format_ARGB32);
            // A new QImage holds undefined pixels and PaintOverlay writes only the non-black ones,
            // so the rest must be made clear first.
            over.fill(Qt::transparent);
            m_owner->PaintOverlay(over.bits(), static_cast<int>(over.bytesPerLine()), width(), height());
            painter.drawImage(0, 0, over);
        }
        m_owner->PaintOSD(&painter);
        painter.end();
        // Repaints of the same picture are not reported again. The flag is set before the call
        // because the handler may hand over a new picture, which clears it; setting it afterwards
        // would mark that one as shown.
        if (p && !painted) {
            painted = true;
            m_owner->OnPainted(p);
        }
    }

private:
    void Upload(int plane, const CZyvPicture& p, int w, int h) {
        int stride = 0;
        const BYTE* src = p.GetPlane(plane, &stride);
        if (!src || w <= 0 || h <= 0) return;
        const BYTE* data = src;
        // The upload expects rows back to back. With width 360 and stride 384, row 1 moves from
        // offset 384 to 360; the signed offset also lets a negative stride work.
        if (stride != w) {
            m_rows.resize(static_cast<size_t>(w) * h);
            for (int y = 0; y < h; ++y)
                std::memcpy(&m_rows[static_cast<size_t>(y) * w], src + static_cast<ptrdiff_t>(y) * stride,
                            static_cast<size_t>(w));
            data = m_rows.data();
        }
        glBindTexture(GL_TEXTURE_2D, m_tex[plane]);
        // The default alignment of 4 would read a 177-byte row as 180 bytes and skew the plane.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // The storage is specified anew each time, so a change of picture size needs no other
        // step. Luminance puts the byte in red, which the fragment program reads.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, w, h, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, data);
    }

    CZyvVideoRender* m_owner;
    QOpenGLShaderProgram* m_program = nullptr;
    GLuint m_tex[3] = {0, 0, 0};
    bool m_ready = false;
    // Kept between frames so that packing does not allocate for each plane.
    std::vector<BYTE> m_rows;
    QImage m_soft;
    CZyvColorSpace m_cs;
};

bool ZyvOpenGLAvailable() {
    // Tested once per process: later changes to the variable have no effect. Qt wants an offscreen
    // surface created on the user-interface thread, so the first call belongs there.
    static const bool available = [] {
        if (const char* r = std::getenv("ZYV_RENDER"))
            if (std::strcmp(r, "software") == 0) return false;
        QOpenGLContext ctx;
        if (!ctx.create()) return false;
        QOffscreenSurface surface;
        // The surface must have the format the context really got, or making it current can fail.
        surface.setFormat(ctx.format());
        surface.create();
        if (!surface.isValid() || !ctx.makeCurrent(&surface)) return false;
        ctx.doneCurrent();
        return true;
    }();
    return available;
}

ZyvSurface* ZyvMakeGLSurface(QWidget* parent, CZyvVideoRender* owner) {
    // On null the caller falls back to the software surface.
    if (!ZyvOpenGLAvailable()) return nullptr;
    return new ZyvGLSurface(parent, owner);
}
