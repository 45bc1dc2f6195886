// Inside the Toolbox layer only: saves the current port and the drawing
// state of the port drawn into (pen, text, colours, clip), and puts both
// back when it goes out of scope, so that the managers drawing controls and
// dialog items leave the program's own drawing state as they found it.
#pragma once

#include "toolbox/kit_private.h"
#include "toolbox/quickdraw.h"

class PortDrawingState {
 public:
  explicit PortDrawingState(GrafPtr port) : previous_(CurrentPort()), port_(port) {
    if (!port_) return;
    SetPort(port_);
    GetPenState(&pen_);
    font_ = port_->txFont;
    size_ = port_->txSize;
    face_ = port_->txFace;
    mode_ = port_->txMode;
    GetForeColor(&fore_);
    GetBackColor(&back_);
    GetClip(&clip_);
    PenNormal();
    RGBColor black{0, 0, 0}, white{65535, 65535, 65535};
    RGBForeColor(&black);
    RGBBackColor(&white);
    TextMode(srcOr);
  }
  ~PortDrawingState() {
    if (port_) {
      SetPort(port_);
      SetPenState(&pen_);
      TextFont(font_);
      TextSize(size_);
      TextFace(face_);
      TextMode(mode_);
      RGBForeColor(&fore_);
      RGBBackColor(&back_);
      ClipRect(&clip_);
    }
    if (previous_) SetPort(previous_);
  }
  PortDrawingState(const PortDrawingState&) = delete;
  PortDrawingState& operator=(const PortDrawingState&) = delete;

 private:
  GrafPtr previous_;
  GrafPtr port_;
  PenState pen_;
  int16_t font_ = 0, size_ = 0, face_ = 0, mode_ = 1;
  RGBColor fore_, back_;
  Rect clip_;
};
