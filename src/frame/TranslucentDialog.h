// A top-level dialog whose whole look is a PNG picture with an alpha
// channel: no frame, the picture's size, its per-pixel transparency over the
// desktop, dragged by any visible pixel. It creates one child dialog and
// keeps it exactly on top of itself; that dialog (its own background keyed
// out) carries the controls.
//
// The creation sequence runs when the dialog is bound, at WM_INITDIALOG, just
// before OnInitDialog: the framework binds dialogs there, and the template
// has no controls whose creation could come between.
#pragma once
#include <windows.h>

#include <memory>
#include <vector>

#include "framework/Dialog.h"
#include "frame/PngResource.h"
#include "frame/RenderListener.h"
#include "frame/TranslucentGeometry.h"

class CTranslucentWidget;

class CTranslucentDialog : public CDialog, public IRenderListener {
public:
    // Template 147 and picture 129 of the program; GDI+ must be running.
    CTranslucentDialog();
    ~CTranslucentDialog() override;

    // Draws the picture and the widgets and hands the result to the system
    // as the window's layered image.
    void Render();
    void RequestRender(CTranslucentWidget* widget) override;

    // Widgets are not owned; each must outlive its place in the list.
    void AddWidget(CTranslucentWidget* widget);
    void RemoveWidget(CTranslucentWidget* widget);

    // Whether the point (window coordinates) is a visible pixel of what the
    // last render showed.
    bool IsVisibleAt(POINT point) const { return IsVisiblePixel(m_alpha, point.x, point.y); }

    CDialog* GetChildDialog() const noexcept { return m_pChildDialog.get(); }

    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    // A new dialog object, not yet created, whose constructor named its
    // template and this window as its parent; or null for none.
    virtual std::unique_ptr<CDialog> CreateChildDialog() = 0;
    // Called during the initialisation, before the first render.
    virtual void OnInitTranslucent() = 0;

    // Draws the drawn widgets, and the picture first when `withPicture`, on
    // `surface`, a device context with a 32-bit bitmap of the picture's size
    // selected.
    void DrawSurface(HDC surface, bool withPicture = true);

    UINT PictureWidth() const { return m_picture.Width(); }
    UINT PictureHeight() const { return m_picture.Height(); }

    BLENDFUNCTION m_blend = {};
    bool m_bDragByClick = true;
    bool m_bCenterOnWorkArea = true;

private:
    void RunCreationSequence();
    void OnMove(int x, int y);
    void OnSize(int cx, int cy);
    void OnLButtonDown(POINT point);
    void KeepAlpha(const BYTE* bottomUpPixels, int width, int height);
    // Writes the picture into a w-by-h surface of premultiplied 32-bit
    // pixels, bottom row first; false (nothing written) when the picture
    // cannot be read that way.
    bool CopyPicture(BYTE* bottomUpPixels, int w, int h);

    CPngResource m_picture;
    std::unique_ptr<CDialog> m_pChildDialog;
    std::vector<CTranslucentWidget*> m_widgets;
    AlphaPlane m_alpha;
    // The picture as the surface wants it, read once: a copy per render
    // instead of a GDI+ draw, which costs tens of milliseconds each time.
    std::vector<BYTE> m_pictureRows;
    bool m_bShowChildWithWindow = false;
};
