/*
 * Runs the launcher's one full-screen window. Form_Load makes the form and its picture controls;
 * Form_Activate shows the window, draws backgd.png at the layout's margins (or a notice in its
 * place) and places the buttons; Form_Run hands over to the form's loop, which calls Timer1_Timer
 * at the 1 ms interval. The timer shows each button's hover face only while the pointer is over
 * it, unless the background failed. Form_Load must run first, since every handler goes through
 * Form1 and the control pointers it sets.
 */
#include "launcher/form1.h"

#include "launcher/declared.h"
#include "launcher/layout.h"
#include "launcher/pictures.h"
#include "launcher/process_start.h"
#include "launcher/toolkit.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Window-level values.
int32_t MarginX = 0;
int32_t MarginY = 0;
// Image5_Click indexes Image4 with it, so it must stay 0 or 1.
int16_t FullScreenChoice = 1;
// backgd.png could not be drawn: the start and quit faces, which otherwise
// show only under the pointer over the picture's buttons, stay shown so that
// the launcher can still be used.
bool NoBackground = false;

Form* Form1 = nullptr;
PictureControl* Image2 = nullptr;       // hover face of the quit button
PictureControl* Image3 = nullptr;       // hover face of the start button
PictureControl* Image4[2] = {};         // the toggle's pictures, always hidden
PictureControl* Image5 = nullptr;       // the display-mode toggle
constexpr uint32_t kTimer1Interval = 1; // milliseconds

void setSizeThenPosition(PictureControl& control, const TwipsRect& rect) {
    control.rect.width = rect.width;
    control.rect.height = rect.height;
    control.rect.left = rect.left;
    control.rect.top = rect.top;
}

// The timer calls this for both buttons on every tick, so only a real change repaints the window.
void setVisible(PictureControl& control, bool visible) {
    if (control.visible != visible) {
        control.visible = visible;
        Form1->invalidate();
    }
}

void Timer1_Timer() {
    declared::POINT cursor;
    declared::GetCursorPos(&cursor);
    for (PictureControl* control : {Image2, Image3}) {
        declared::POINT corner;
        declared::ClientToScreen(*Form1, &corner);
        // cursorInside rounds the corner to window pixels and adds the offset.
        const bool inside = cursorInside(control->rect, cursor.x, cursor.y, corner.x, corner.y);
        // Without a background both faces stay shown, wherever the pointer is.
        setVisible(*control, inside || NoBackground);
    }
}

void Image2_Click() {
    endProcess(0);
}

void Image3_Click() {
    // A started program ends the launcher with status 0; a failed start shows the message box and
    // ends with status 1.
    Form1->hide();
    if (startProgram(demoCommandLine(FullScreenChoice), executableFolder())) {
        endProcess(0);
    }
    showMessageBox("... ?", "Zantho1");
    endProcess(1);
}

void Image5_Click() {
    // The hidden Image4 controls only hold the two pictures, and the toggle takes the one for the
    // new choice.
    FullScreenChoice = toggleChoice(FullScreenChoice);
    Image5->picture = Image4[FullScreenChoice]->picture;
    Form1->invalidate();
}

} // namespace

bool Form_Load() {
    static Form form;
    Form1 = &form;
    const int32_t width = declared::GetSystemMetrics(declared::SM_CXSCREEN);
    const int32_t height = declared::GetSystemMetrics(declared::SM_CYSCREEN);
    // A screen of no size is reported apart from a failed create, whose message comes from the
    // form.
    if (width <= 0 || height <= 0 || !form.create("Form1", width, height)) {
        std::fprintf(stderr, "Zantho1: the display cannot give the launcher a window: %s\n",
                     width <= 0 || height <= 0 ? "no screen size" : form.error().c_str());
        return false;
    }
    // The controls, in creation order (which is also drawing order).
    Image2 = &form.addControl("Image2");
    Image2->picture = std::make_shared<const Picture>(makeQuitFace());
    Image2->stretch = true;
    Image2->onClick = Image2_Click;
    Image3 = &form.addControl("Image3");
    Image3->picture = std::make_shared<const Picture>(makeStartFace());
    Image3->stretch = true;
    Image3->onClick = Image3_Click;
    Image4[0] = &form.addControl("Image4(0)");
    Image4[0]->picture = std::make_shared<const Picture>(makeToggleWindow());
    Image4[1] = &form.addControl("Image4(1)");
    Image4[1]->picture = std::make_shared<const Picture>(makeToggleFull());
    Image5 = &form.addControl("Image5");
    Image5->stretch = true;
    Image5->onClick = Image5_Click;

    // The load step proper.
    form.setBackColor(kKeyRed);
    // Never drawn: only a source of pictures for Image5.
    Image4[0]->visible = false;
    Image4[1]->visible = false;
    const int32_t cx = declared::GetSystemMetrics(declared::SM_CXSCREEN);
    const int32_t cy = declared::GetSystemMetrics(declared::SM_CYSCREEN);
    declared::SetWindowPos(form, 0, 0, cx, cy);
    form.setColorKey(kKeyRed);
    return true;
}

void Form_Activate() {
    Form1->show();
    const int32_t cx = declared::GetSystemMetrics(declared::SM_CXSCREEN);
    const int32_t cy = declared::GetSystemMetrics(declared::SM_CYSCREEN);
    const LauncherLayout layout = computeLayout(cx, cy);
    MarginX = layout.marginX;
    MarginY = layout.marginY;

    AppSurface deviceContext = Form1->deviceContext();
    // A result of 0 is taken as the picture not being drawn.
    if (declared::ReadPCX("backgd.png", &deviceContext, layout.pictureWidth, layout.pictureHeight,
                          MarginX, MarginY) == 0) {
        NoBackground = true;
        std::error_code error;
        // The error_code form of exists does not throw; a failed check reads as "missing".
        const char* why = std::filesystem::exists("backgd.png", error)
                              ? "not a PNG picture it can read"
                              : "missing";
        std::fprintf(stderr, "Zantho1: can't draw backgd.png (%s): the buttons show without it\n",
                     why);
        const std::string notice = std::string("backgd.png ") + why;
        // The notice is drawn in the picture's place and size, so the buttons placed below still
        // sit over it.
        drawStretched(
            deviceContext.pixels, deviceContext.width, deviceContext.height,
            deviceContext.pitch / 4,
            makeMissingBackground(layout.pictureWidth, layout.pictureHeight, notice.c_str()),
            MarginX, MarginY, layout.pictureWidth, layout.pictureHeight);
    }

    setSizeThenPosition(*Image2, placeControl(layout, kImage2Design));
    // Hover faces start hidden when the background drew, and the timer shows them under the
    // pointer.
    Image2->visible = NoBackground;
    setSizeThenPosition(*Image3, placeControl(layout, kImage3Design));
    Image3->visible = NoBackground;
    // Each activation resets the toggle to choice 1 with its matching picture.
    FullScreenChoice = 1;
    Image5->picture = Image4[1]->picture;
    setSizeThenPosition(*Image5, placeControl(layout, kImage5Design));
    Form1->invalidate();
}

void Form_Run() {
    // The form's loop calls Timer1_Timer at kTimer1Interval milliseconds.
    Form1->run(kTimer1Interval, Timer1_Timer);
}
