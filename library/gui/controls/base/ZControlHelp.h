#pragma once
// Writing a control's page of the help window: the title ("controlname"), the description ("control") and one
// "controlitem" child per usage line. GUI thread only.

#include <initializer_list>

class ZXMLNode;

void StoreHelpTitle(ZXMLNode& node, const char* title, const char* description);
void StoreHelpItems(ZXMLNode& node, std::initializer_list<const char*> lines);
