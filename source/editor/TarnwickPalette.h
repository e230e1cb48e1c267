// The product's colours (ARGB), shared by the look-and-feel, the editor, the visualizer and
// any picture the tools draw in the editor's style.
#pragma once

#include <cstdint>

namespace tarnwick
{
namespace TarnwickPalette
{
inline constexpr std::uint32_t windowGround = 0xFF10161D; // window, popup menus, logo strokes
inline constexpr std::uint32_t panel = 0xFF17212B;        // header panel; buttons when off
inline constexpr std::uint32_t knobDisc = 0xFF0C1218;
inline constexpr std::uint32_t visualizerGround = 0xFF0D151D;
inline constexpr std::uint32_t knobInnerRing = 0xFF26343F;
inline constexpr std::uint32_t visualizerGrid = 0xFF263641;
inline constexpr std::uint32_t outline = 0xFF34434F;    // outlines, separators, unlit track
inline constexpr std::uint32_t targetLine = 0xFF456B78; // visualizer knob-target line
inline constexpr std::uint32_t hoverOutline = 0xFF567282;
inline constexpr std::uint32_t litGround = 0xFF245761; // lit mode button, highlighted item
inline constexpr std::uint32_t bypassOnGround = 0xFF493422;
inline constexpr std::uint32_t cyan = 0xFF70DEEC;  // values, arcs, focus, logo, speed trace
inline constexpr std::uint32_t amber = 0xFFFFB760; // pointers, "on" marks, output peaks
inline constexpr std::uint32_t red = 0xFFFF7474;   // output peaks beyond unity
inline constexpr std::uint32_t secondaryText = 0xFFA9B7C3;
inline constexpr std::uint32_t primaryText = 0xFFE7EFF2;
inline constexpr std::uint32_t textBoxGround = 0xFF101820;
inline constexpr std::uint32_t tooltipGround = 0xFF243542;
inline constexpr std::uint32_t tooltipOutline = 0xFF476070;
} // namespace TarnwickPalette
} // namespace tarnwick
