// The five primitives every picture is built from: text, flat and textured
// rectangles, lit tiles and rotated sprites, all in back-buffer pixels.
#include <cmath>
#include <numbers>

#include "render/RenderU.h"

using platform::Primitive;
using platform::ScreenVertex;

namespace {

ScreenVertex Vertex(float x, float y, uint32_t colour, float u, float v) {
  return ScreenVertex{x, y, 0.0f, 1.0f, colour, u, v};
}

// Corners in strip order: the top edge first, both triangles clockwise on
// the screen.
void StripRectangle(platform::GraphicsDevice& device, const TRect& r, uint32_t colour) {
  const auto left = static_cast<float>(r.Left);
  const auto top = static_cast<float>(r.Top);
  const auto right = static_cast<float>(r.Right);
  const auto bottom = static_cast<float>(r.Bottom);
  const ScreenVertex corners[4] = {
      Vertex(left, top, colour, 0, 0), Vertex(right, top, colour, 1, 0),
      Vertex(left, bottom, colour, 0, 1), Vertex(right, bottom, colour, 1, 1)};
  device.Draw(Primitive::TriangleStrip, corners);
}

}  // namespace

void DXGraphics::DrawText(int32_t x, int32_t y, uint32_t colour, const std::string& text) {
  if (!device_) return;
  device_->DrawText(text, x, y, colour);
}

void DXGraphics::FillQuad(const TRect& rect, uint32_t colour) {
  if (!device_) return;
  device_->SetTexture(nullptr);
  StripRectangle(*device_, rect, colour);
}

void DXGraphics::DrawQuad(const TRect& rect, uint32_t colour, const platform::Texture* texture) {
  if (!device_) return;
  device_->SetTexture(texture);
  StripRectangle(*device_, rect, colour);
}

void DXGraphics::DrawTile(uint32_t topLeft, uint32_t topRight, float centreX, float centreY,
                          float width, float height, float scale, uint32_t bottomLeft,
                          uint32_t bottomRight, uint32_t centre, const platform::Texture* texture) {
  if (!device_) return;
  const float dx = scale * width / 2;
  const float dy = scale * height / 2;
  // A fan of four triangles around the centre, closed on the first corner.
  const ScreenVertex fan[6] = {Vertex(centreX, centreY, centre, 0.5f, 0.5f),
                               Vertex(centreX - dx, centreY - dy, topLeft, 0, 0),
                               Vertex(centreX + dx, centreY - dy, topRight, 1, 0),
                               Vertex(centreX + dx, centreY + dy, bottomRight, 1, 1),
                               Vertex(centreX - dx, centreY + dy, bottomLeft, 0, 1),
                               Vertex(centreX - dx, centreY - dy, topLeft, 0, 0)};
  device_->SetTexture(texture);
  device_->Draw(Primitive::TriangleFan, fan);
}

void DXGraphics::DrawSprite(uint32_t colour, const platform::Texture* texture, float angle,
                            float centreX, float centreY, float width, float height, float scale) {
  if (!device_) return;
  // Corners at (centre x + r cos phi, centre y - r sin phi) for phi = theta
  // +- alpha and theta + pi +- alpha, where r is half the scaled diagonal
  // and alpha = arctan(height / width). With r cos alpha = scale |width| / 2
  // and r sin alpha = scale height sgn(width) / 2 the four angles need one
  // sine and cosine of theta between them.
  const auto theta = static_cast<float>(angle * std::numbers::pi / 180.0);
  const double cosTheta = std::cos(static_cast<double>(theta));
  const double sinTheta = std::sin(static_cast<double>(theta));
  double a = 0;
  double b = 0;
  if (width != 0) {
    a = static_cast<double>(scale) * std::fabs(static_cast<double>(width)) / 2;
    b = static_cast<double>(scale) * static_cast<double>(height) * (width > 0 ? 1 : -1) / 2;
  } else {
    // A zero-width picture stands on end: alpha is a right angle.
    b = static_cast<double>(scale) * static_cast<double>(height) / 2;
  }
  // (dx, dy) for theta + alpha and (ex, ey) for theta - alpha.
  const double dx = a * cosTheta - b * sinTheta;
  const double dy = a * sinTheta + b * cosTheta;
  const double ex = a * cosTheta + b * sinTheta;
  const double ey = a * sinTheta - b * cosTheta;
  const auto corner = [&](double x, double y, float u, float v) {
    return Vertex(static_cast<float>(centreX + x), static_cast<float>(centreY - y), colour, u, v);
  };
  const ScreenVertex strip[4] = {corner(-ex, -ey, 0, 0), corner(dx, dy, 1, 0),
                                 corner(-dx, -dy, 0, 1), corner(ex, ey, 1, 1)};
  device_->SetTexture(texture);
  device_->Draw(Primitive::TriangleStrip, strip);
}
