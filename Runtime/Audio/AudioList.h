/*
 * Gives the audio module its own names for the intrusive list.
 */
#pragma once
#include "Runtime/Utilities/IntrusiveList.h"
template<class T> using AudioListNode = IntrusiveListNode<T>;
template<class T> using AudioList = IntrusiveList<T>;
