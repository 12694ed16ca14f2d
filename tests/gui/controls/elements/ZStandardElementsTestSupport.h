/*
 * One XML description, the ids of its controls and the window size it is laid out for, kept
 * together because the tests use them as a set. A test loads the text into a window of this size,
 * walks the ids and finds each control by its id. An element added here therefore needs its id in
 * the list and a row in the offscreen test's table, which compares the two counts.
 */
#pragma once
// A description holding every element of the plain controls the registry builds, shared by the offscreen test and
// the X11 windows (software and OpenGL drawers, keyboard and mouse through XTest).
namespace standard_elements
{
// The tests take the pixel 2 in from the right and bottom edges, here (638, 738), as the window's
// background, so no control may cover that corner.
constexpr int kWidth = 640;
// All listed controls have to fit into this height with a size above zero. The X11 tests also park
// the pointer at (5, 735), near the lower left corner.
constexpr int kHeight = 740;

// The ids of the description's controls, in document order.
constexpr const char* kIds[] = {"Menu", "Label", "Static", "Button", "Repeat",   "Check",   "Multi",
                                "Name", "Combo", "Notes",  "Panel",  "Selector", "Decay",   "Size",
                                "Mix",  "Tree",  "VBar",   "Frame",  "Display",  "Editor",  "Width",
                                "Pre",  "Mode",  "Plain",  "Zoom",   "Progress", "Splitter"};

// Tests rely on details in here: "Recent" is the third item of "File", its commands report 31 and
// 32, the tree shows five rows, and its item ids are how a stored tree state finds its items
// again. Row1 to Row4 only group other controls and are left out of the id list. Everything
// between the delimiters belongs to the XML, so a C++ comment placed inside would become part of
// the description.
constexpr const char* kEveryElement = R"(<control>
  <top>
    <menubar id="Menu">
      <item text="File"><item text="Open" value="1"/><item text="Save" value="2"/>
        <item text="Recent"><item text="Hall.preset" value="31"/><item text="Plate.preset" value="32"/></item>
      </item>
      <item text="Edit"><item text="Undo" value="5"/><item text="Redo" value="6"/></item>
      <item text="About"/>
    </menubar>
  </top>
  <vertical layoutspace="6">
    <container id="Row1" layoutratioy="0"><horizontal layoutspace="6">
      <label id="Label" text="Label"/>
      <static id="Static" text="Static text"/>
      <button id="Button" text="Button"/>
      <repeaterbutton id="Repeat" text="Repeat"/>
      <checkbox id="Check" text="Check box"/>
    </horizontal></container>
    <multilinestatic id="Multi" minclientsizey="36" text="A multi-line static text wraps its words onto as many lines as its width needs, here two or three of them in a row."/>
    <container id="Row2" layoutratioy="0"><horizontal layoutspace="6">
      <edit id="Name" text="Large hall" minclientsizey="22"/>
      <comboedit id="Combo" text="Plate" minclientsizey="22"><items><item text="Hall"/><item text="Plate"/></items></comboedit>
    </horizontal></container>
    <multilineedit id="Notes" text="A long decay with a dark tail that keeps the room wide while the early reflections stay close."/>
    <panel id="Panel">
      <horizontal>
        <selector id="Selector"><item text="Hall"/><item text="Room"/><item text="Plate"/><item text="Spring"/></selector>
      </horizontal>
    </panel>
    <container id="Row3"><horizontal layoutspace="6">
      <knob id="Decay" label="Decay" minclientsizex="70" minclientsizey="56"><value type="double" min="0" max="1" value="0.7"/></knob>
      <rotator id="Size" label="Size" minclientsizex="70" minclientsizey="56"><value type="double" min="0" max="1" value="0.25"/></rotator>
      <vtracker id="Mix"><value type="double" min="0" max="100" value="60"/></vtracker>
      <treecontrol id="Tree" minvisiblerows="5">
        <item text="Presets" id="Presets"><item text="Halls" id="Halls"><item text="Large hall" id="Large"/></item><item text="Rooms" id="Rooms"/><item text="Plates" id="Plates"/></item>
      </treecontrol>
      <scrollbar id="VBar" mmax="99" pagesize="25" position="30" minclientsizex="14"/>
      <container id="Frame"><vertical layoutspace="4"><display id="Display" minclientsizey="24"/><editor id="Editor" minclientsizey="24"/></vertical></container>
    </horizontal></container>
    <tracker id="Width" minclientsizey="22"><value type="double" min="0" max="1" value="0.4"/></tracker>
    <container id="Row4" layoutratioy="0"><horizontal layoutspace="6">
      <valuebutton id="Pre" minclientsizex="80" minclientsizey="20"><value type="int" min="0" max="500" value="120"/></valuebutton>
      <switcher id="Mode" minclientsizex="80" minclientsizey="20"><value type="int" min="0" max="4" value="2"/></switcher>
      <control id="Plain" minclientsizex="40" minclientsizey="20"/>
    </horizontal></container>
    <zoomer id="Zoom" vertical="0" mmax="10" pagesize="4" position="5" minclientsizey="14"/>
    <progressbar id="Progress" min="0" max="100" value="40"/>
    <splitter id="Splitter" minclientsizey="8"/>
  </vertical>
</control>)";
}  // namespace standard_elements
