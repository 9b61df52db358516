// The callbacks the simulated host hands a plug-in. None of them throws; a malformed call is
// answered with PF_Err_BAD_CALLBACK_PARAM (or a null result) and written to the protocol log.

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "SimulationImpl.h"

namespace quorvane::hostsim {

namespace {

using Impl = HostSimulation::Impl;

// Points at the simulation whose command is running. send sets it just around the entry-point
// call, so a callback made outside a command finds null and fails. It is atomic because worker
// threads started by iterate_generic read it at the same time.
std::atomic<Impl*> gActive{nullptr};

// Error answered by AcquireSuite for a suite the host does not offer.
constexpr SPErr kSuiteNotFound = ('S' << 24) | ('!' << 16) | ('F' << 8) | 'd';

// Finds the simulation a callback belongs to. It returns null without logging when no command is
// active, because there is no simulation to log to. It also returns null when ref is not the
// active simulation's effect reference (the Impl address), and records that case as a protocol
// error under the simulation's mutex.
Impl* simulationFor(PF_ProgPtr ref, const char* callback)
{
    Impl* sim = gActive.load();
    if (!sim)
        return nullptr;
    if (ref != effectRefOf(sim)) {
        std::lock_guard<std::mutex> lock(sim->mutex);
        sim->protocolError(std::string(callback) + ": unknown effect reference");
        return nullptr;
    }
    return sim;
}

std::string indexText(PF_ParamIndex index)
{
    return std::to_string(index);
}

// ---- Interaction callbacks. ----

PF_Err checkoutParam(PF_ProgPtr ref, PF_ParamIndex index, A_long whatTime, A_long timeStep,
                     A_u_long timeScale, PF_ParamDef* param)
{
    Impl* sim = simulationFor(ref, "checkout_param");
    if (!sim)
        return PF_Err_BAD_CALLBACK_PARAM;
    std::lock_guard<std::mutex> lock(sim->mutex);
    // Index 0, the layer, can be checked out here, unlike in updateParamUI. A null definition or
    // an index at or past the registered count is logged and nothing is written.
    if (!param || index < 0 || index >= static_cast<PF_ParamIndex>(sim->params.size())) {
        sim->protocolError("checkout_param: no parameter " + indexText(index));
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // Every checkout is recorded, refused or granted. A refused one carries the injected error as
    // its result, and the plug-in's definition is left untouched.
    ParamCheckoutRecord record{index, whatTime, timeStep, timeScale, PF_Err_NONE};
    const auto refused = sim->refusedParams.find(index);
    if (refused != sim->refusedParams.end()) {
        record.result = refused->second;
        sim->paramCheckouts.push_back(record);
        ++sim->counters.paramCheckoutsRefused;
        return refused->second;
    }
    // Times in another time scale are converted into the layer's.
    A_long time = whatTime;
    // A time in another scale is rescaled to the layer's. For example, with a layer scale of 30,
    // whatTime 50 in scale 100 becomes 50*30/100 = 15. A timeScale of 0 is taken to be the layer's
    // own scale, which also avoids dividing by zero.
    if (timeScale != 0 && timeScale != sim->config.timeScale)
        time = roundToHostInt(static_cast<double>(whatTime) * sim->config.timeScale / timeScale);
    *param = sim->handOver(index, time);
    // For a colour parameter, the slot's colour at that time is stored with the checkout record.
    HandedOver handed{index, {}};
    if (param->param_type == PF_Param_COLOR)
        handed.colour = sim->slotAt(index, time).colour;
    // Checkouts are keyed by the address of the plug-in's PF_ParamDef, so check-in must pass back
    // that same pointer. emplace keeps the existing entry if that address is checked out again
    // before it is checked in.
    sim->checkedOut.emplace(param, handed);
    sim->paramCheckouts.push_back(record);
    ++sim->counters.paramsCheckedOut;
    return PF_Err_NONE;
}

PF_Err checkinParam(PF_ProgPtr ref, PF_ParamDef* param)
{
    Impl* sim = simulationFor(ref, "checkin_param");
    if (!sim)
        return PF_Err_BAD_CALLBACK_PARAM;
    std::lock_guard<std::mutex> lock(sim->mutex);
    // The match is by address only; the definition's contents are not compared.
    const auto handed = sim->checkedOut.find(param);
    if (handed == sim->checkedOut.end()) {
        sim->protocolError("checkin_param: definition was not checked out");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    sim->checkedOut.erase(handed);
    ++sim->counters.paramsCheckedIn;
    return PF_Err_NONE;
}

PF_Err addParam(PF_ProgPtr ref, PF_ParamIndex index, PF_ParamDefPtr def)
{
    Impl* sim = simulationFor(ref, "add_param");
    if (!sim)
        return PF_Err_BAD_CALLBACK_PARAM;
    std::lock_guard<std::mutex> lock(sim->mutex);
    // registering is set only while paramsSetup sends PF_Cmd_PARAMS_SETUP.
    if (!sim->registering) {
        sim->protocolError("add_param outside PF_Cmd_PARAMS_SETUP");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    const auto next = static_cast<PF_ParamIndex>(sim->params.size());
    // Parameters are appended in order. The index must be -1 or exactly the current count: with 3
    // registered, only -1 or 3 is accepted.
    if (!def || (index != -1 && index != next)) {
        sim->protocolError("add_param: index " + indexText(index) + " (expected -1 or "
                           + indexText(next) + ")");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    sim->addRegistration(*def);
    ++sim->counters.registrations;
    return PF_Err_NONE;
}

PF_Err progress(PF_ProgPtr ref, A_long done, A_long total)
{
    Impl* sim = simulationFor(ref, "progress");
    if (!sim)
        return PF_Err_BAD_CALLBACK_PARAM;
    // The observer is copied out as a shared_ptr under the lock and called after the lock is
    // released. The observer can therefore call back into the simulation without deadlocking, and
    // replacing the observer meanwhile cannot destroy the function while it runs.
    std::shared_ptr<const std::function<void(A_long, A_long)>> observer;
    bool stop = false;
    {
        std::lock_guard<std::mutex> lock(sim->mutex);
        ++sim->counters.progressCalls;
        // With a countdown of k, the k-th progress call sets progressAborted, and that call and
        // every later one returns PF_Interrupt_CANCEL until abortProgressAt resets it. For
        // example, with k=3, calls 1 and 2 return NONE and call 3 onward cancel. A countdown of 0
        // never aborts.
        if (sim->progressCountdown > 0 && --sim->progressCountdown == 0)
            sim->progressAborted = true;
        stop = sim->progressAborted || (sim->interruptFlag && sim->interruptFlag->load());
        observer = sim->progressObserver;
    }
    if (observer)
        (*observer)(done, total);
    return stop ? PF_Interrupt_CANCEL : PF_Err_NONE;
}

// ---- Utility callbacks. ----

HandleRecord* liveHandle(Impl* sim, PF_Handle handle, const char* callback)
{
    // The handle is the HandleRecord address itself. It is dereferenced only after liveHandles
    // confirms it, so a disposed or foreign handle is reported instead of read. The caller must
    // hold the mutex.
    auto* record = reinterpret_cast<HandleRecord*>(handle);
    if (!sim->liveHandles.count(record)) {
        sim->protocolError(std::string(callback) + ": not a live handle");
        return nullptr;
    }
    return record;
}

PF_Handle newHandle(A_u_long bytes)
{
    // Handle callbacks carry no effect reference, so they use the active simulation directly.
    // Outside a command they return null or do nothing, without logging.
    Impl* sim = gActive.load();
    if (!sim)
        return nullptr;
    std::lock_guard<std::mutex> lock(sim->mutex);
    // A countdown of k fails exactly the k-th allocation after it is set. The countdown then stays
    // at 0, so later allocations succeed again.
    if (sim->allocationCountdown > 0 && --sim->allocationCountdown == 0) {
        ++sim->counters.handleAllocationsFailed;
        return nullptr;
    }
    // A zero-byte handle still owns a distinct block.
    const std::size_t size = bytes == 0 ? 1 : bytes;
    void* block = sim->allocator->allocate(size);
    if (!block) {
        ++sim->counters.handleAllocationsFailed;
        return nullptr;
    }
    // The record keeps the padded size, so release is given the same byte count that allocate was.
    // Its lock count starts at zero.
    auto* record = new HandleRecord{block, size, 0};
    sim->liveHandles.insert(record);
    ++sim->counters.handlesAllocated;
    return reinterpret_cast<PF_Handle>(record);
}

void* lockHandle(PF_Handle handle)
{
    Impl* sim = gActive.load();
    if (!sim)
        return nullptr;
    std::lock_guard<std::mutex> lock(sim->mutex);
    HandleRecord* record = liveHandle(sim, handle, "host_lock_handle");
    if (!record)
        return nullptr;
    // An injected lock failure returns null without incrementing the lock count, so no unlock is
    // expected for it.
    if (sim->lockCountdown > 0 && --sim->lockCountdown == 0)
        return nullptr;
    // Locks nest. Each lock needs its own unlock, and unlocking at a count of zero is logged
    // instead of wrapping.
    ++record->locks;
    ++sim->counters.handleLocks;
    return record->block;
}

void unlockHandle(PF_Handle handle)
{
    Impl* sim = gActive.load();
    if (!sim)
        return;
    std::lock_guard<std::mutex> lock(sim->mutex);
    HandleRecord* record = liveHandle(sim, handle, "host_unlock_handle");
    if (!record)
        return;
    if (record->locks == 0) {
        sim->protocolError("host_unlock_handle: handle is not locked");
        return;
    }
    --record->locks;
    ++sim->counters.handleUnlocks;
}

void disposeHandle(PF_Handle handle)
{
    Impl* sim = gActive.load();
    if (!sim)
        return;
    std::lock_guard<std::mutex> lock(sim->mutex);
    HandleRecord* record = liveHandle(sim, handle, "host_dispose_handle");
    if (!record)
        return;
    // The record leaves liveHandles before it is freed, so any later call with this handle is
    // reported as not live.
    sim->liveHandles.erase(record);
    sim->allocator->release(record->block, record->bytes);
    delete record;
    ++sim->counters.handlesDisposed;
}

using IterationFunc = PF_Err (*)(void*, A_long, A_long, A_long);

PF_Err iterateGeneric(A_long iterations, void* refcon, IterationFunc fn)
{
    Impl* sim = gActive.load();
    if (!sim)
        return PF_Err_BAD_CALLBACK_PARAM;
    {
        // Counting and argument checks happen under the mutex. The mutex is released before the
        // workers run, because fn may call host callbacks that take the same mutex.
        std::lock_guard<std::mutex> lock(sim->mutex);
        ++sim->counters.iterateCalls;
        if (!fn || iterations < PF_Iterations_ONCE_PER_PROCESSOR) {
            sim->protocolError("iterate_generic: bad iteration count or no function");
            return PF_Err_BAD_CALLBACK_PARAM;
        }
    }
    // With zero host threads, utilCallbacks leaves iterate_generic null. A plug-in that reaches
    // this function anyway gets an error here.
    if (!sim->threads)
        return PF_Err_BAD_CALLBACK_PARAM;
    HostThreads& threads = *sim->threads;
    const A_long participants = threads.participants();
    // Each participant t calls fn exactly once, with index t and a count of participants. For
    // example, with 4 participants the calls are fn(refcon,0,0,4) through fn(refcon,3,3,4). The
    // first error in thread order, not in time order, is returned.
    if (iterations == PF_Iterations_ONCE_PER_PROCESSOR) {
        std::vector<PF_Err> results(static_cast<std::size_t>(participants), PF_Err_NONE);
        threads.run([&](int t) { results[t] = fn(refcon, t, t, participants); });
        for (PF_Err result : results)
            if (result != PF_Err_NONE)
                return result;
        return PF_Err_NONE;
    }
    // Indices are handed out one at a time; the first failure stops the handing out.
    std::atomic<A_long> next{0};
    std::atomic<PF_Err> failure{PF_Err_NONE};
    // Each worker pulls the next index from a shared counter, so each index is passed to fn at
    // most once. The first error stored by compare_exchange wins. Other workers finish their
    // current call and stop pulling, so indices after a failing one may still have run.
    threads.run([&](int t) {
        for (;;) {
            if (failure.load() != PF_Err_NONE)
                return;
            const A_long index = next.fetch_add(1);
            if (index >= iterations)
                return;
            const PF_Err result = fn(refcon, t, index, iterations);
            if (result != PF_Err_NONE) {
                PF_Err expected = PF_Err_NONE;
                failure.compare_exchange_strong(expected, result);
                return;
            }
        }
    });
    // If every index ran without error, failure is still NONE.
    return failure.load();
}

A_long hostSprintf(char* buffer, const char* format, ...)
{
    // The call is counted only when a simulation is active. Formatting happens either way, outside
    // the mutex, and the return value is vsprintf's count.
    if (Impl* sim = gActive.load()) {
        std::lock_guard<std::mutex> lock(sim->mutex);
        ++sim->counters.sprintfCalls;
    }
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vsprintf(buffer, format, arguments);
    va_end(arguments);
    return written;
}

char* hostStrcpy(char* destination, const char* source)
{
    if (Impl* sim = gActive.load()) {
        std::lock_guard<std::mutex> lock(sim->mutex);
        ++sim->counters.strcpyCalls;
    }
    return std::strcpy(destination, source);
}

// ---- Suites. ----

PF_Err updateParamUI(PF_ProgPtr ref, PF_ParamIndex index, const PF_ParamDef* def)
{
    // Only indices from 1 to count-1 are accepted; the layer at 0 is rejected.
    Impl* sim = simulationFor(ref, "PF_UpdateParamUI");
    if (!sim)
        return PF_Err_BAD_CALLBACK_PARAM;
    std::lock_guard<std::mutex> lock(sim->mutex);
    if (!def || index < 1 || index >= static_cast<PF_ParamIndex>(sim->params.size())) {
        sim->protocolError("PF_UpdateParamUI: no parameter " + indexText(index));
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // Only ui_flags are taken from def. They are written into the base definition and into every
    // per-time slot, so a later handOver at any time carries the new flags. The command in which
    // the change was made is also recorded.
    sim->uiUpdates.push_back(UiUpdate{sim->currentCommand, index, def->ui_flags, def->param_type});
    HostParameter& parameter = sim->params[static_cast<std::size_t>(index)];
    parameter.base.def.ui_flags = def->ui_flags;
    for (auto& [time, slot] : parameter.atTime)
        slot.def.ui_flags = def->ui_flags;
    return PF_Err_NONE;
}

PF_Err floatColour(PF_ProgPtr ref, const PF_ParamDef* def, PF_PixelFloat* colour)
{
    Impl* sim = simulationFor(ref, "PF_GetFloatingPointColorFromColorDef");
    if (!sim)
        return PF_Err_BAD_CALLBACK_PARAM;
    std::lock_guard<std::mutex> lock(sim->mutex);
    // The definition must be a colour definition. The colour is read from def itself, not from the
    // checkout records.
    if (!def || !colour || def->param_type != PF_Param_COLOR) {
        sim->protocolError("PF_GetFloatingPointColorFromColorDef: not a colour definition");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    ++sim->counters.colourReads;
    *colour = sim->colourOf(*def);
    return PF_Err_NONE;
}

// These suite tables are shared by every simulation in the process; acquireSuite hands out their
// addresses.
const PF_ParamUtilsSuite1 kParamUtilsSuite{updateParamUI};
const PF_ColorParamSuite1 kColorParamSuite{floatColour};

// Slot 0: the parameter utilities, slot 1: the colour suite.
int suiteSlot(const char* name, A_long version)
{
    // Only version 1 of each suite is recognised. A null name maps to -1, like an unknown one.
    if (!name || version != 1)
        return -1;
    if (std::strcmp(name, kPFParamUtilsSuite) == 0)
        return 0;
    if (std::strcmp(name, kPFColorParamSuite) == 0)
        return 1;
    return -1;
}

SPErr acquireSuite(const char* name, A_long version, const void** suite)
{
    Impl* sim = gActive.load();
    if (!sim || !suite)
        return kSuiteNotFound;
    std::lock_guard<std::mutex> lock(sim->mutex);
    const int slot = suiteSlot(name, version);
    // A known suite whose config flag is off is answered exactly like an unknown suite, and *suite
    // is cleared.
    const bool offered = (slot == 0 && sim->config.offerParamUtilsSuite)
        || (slot == 1 && sim->config.offerColorSuite);
    if (!offered) {
        *suite = nullptr;
        return kSuiteNotFound;
    }
    *suite = slot == 0 ? static_cast<const void*>(&kParamUtilsSuite)
                       : static_cast<const void*>(&kColorParamSuite);
    // Acquisitions are counted per slot, so each acquire needs its own release. send reports the
    // sum of both slots as suitesOutstanding after every command.
    ++sim->suitesHeld[slot];
    ++sim->counters.suitesAcquired;
    return 0;
}

SPErr releaseSuite(const char* name, A_long version)
{
    Impl* sim = gActive.load();
    if (!sim)
        return kSuiteNotFound;
    std::lock_guard<std::mutex> lock(sim->mutex);
    const int slot = suiteSlot(name, version);
    // Release does not check the config flags. A nonzero held count is reached only through a
    // successful acquire.
    if (slot < 0 || sim->suitesHeld[slot] == 0) {
        sim->protocolError(std::string("ReleaseSuite: ") + (name ? name : "(null)")
                           + " was not acquired");
        return kSuiteNotFound;
    }
    --sim->suitesHeld[slot];
    ++sim->counters.suitesReleased;
    return 0;
}

SPBasicSuite gBasicSuite{acquireSuite, releaseSuite};

// ---- Pre-render and smart render. ----

PF_LRect intersection(const PF_LRect& a, const PF_LRect& b)
{
    // Rectangles are half-open. Disjoint or merely touching rectangles give the all-zero
    // rectangle. For example, {0,0,100,50} and {80,40,200,200} give {80,40,100,50}.
    PF_LRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
    if (r.left >= r.right || r.top >= r.bottom)
        return PF_LRect{0, 0, 0, 0};
    return r;
}

PF_Err checkoutLayer(PF_ProgPtr ref, PF_ParamIndex index, A_long checkoutId,
                     const PF_RenderRequest* request, A_long whatTime, A_long timeStep,
                     A_u_long timeScale, PF_CheckoutResult* result)
{
    Impl* sim = simulationFor(ref, "checkout_layer");
    if (!sim)
        return PF_Err_BAD_CALLBACK_PARAM;
    std::lock_guard<std::mutex> lock(sim->mutex);
    // Layer checkout is allowed only while PF_Cmd_SMART_PRE_RENDER is being sent, and only for an
    // index that isLayerIndex accepts.
    if (sim->currentCommand != PF_Cmd_SMART_PRE_RENDER || !request || !result
        || !sim->isLayerIndex(index)) {
        sim->protocolError("checkout_layer: index " + indexText(index)
                           + " outside a pre-render, not a layer, or null records");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    LayerCheckoutRecord record{index, checkoutId, request->rect, whatTime, timeStep, timeScale,
                               PF_Err_NONE, {}};
    // Refusals here are keyed by checkout id, not by parameter index.
    const auto refused = sim->refusedLayers.find(checkoutId);
    if (refused != sim->refusedLayers.end()) {
        record.result = refused->second;
        sim->layerCheckouts.push_back(record);
        ++sim->counters.layerCheckoutsRefused;
        return refused->second;
    }
    const ImageView image = sim->imageOfLayer(index);
    // A layer without pixels yields an empty whole rectangle, so the result rectangle and
    // reference size are empty too.
    const PF_LRect whole = image.hasPixels() ? PF_LRect{0, 0, image.width, image.height}
                                             : PF_LRect{0, 0, 0, 0};
    PF_CheckoutResult answer{};
    answer.result_rect = intersection(request->rect, whole);
    answer.max_result_rect = whole;
    // Index 0 takes the frame's pixel aspect from the settings; any other layer uses its image's
    // own.
    answer.par = index == 0 ? sim->settings.pixelAspect : image.pixelAspect;
    answer.solid = 0;
    answer.ref_width = image.hasPixels() ? image.width : 0;
    answer.ref_height = image.hasPixels() ? image.height : 0;
    *result = answer;
    record.answer = answer;
    sim->layerCheckouts.push_back(record);
    // The id remembers which layer, area and aspect the smart render may later fetch. A repeated
    // id overwrites the earlier entry, and beginFrame clears all of them.
    sim->areas[checkoutId] = LayerArea{index, answer.result_rect, answer.par};
    ++sim->counters.layersCheckedOut;
    return PF_Err_NONE;
}

PF_Err checkoutLayerPixels(PF_ProgPtr ref, A_long checkoutId, PF_EffectWorld** pixels)
{
    Impl* sim = simulationFor(ref, "checkout_layer_pixels");
    if (!sim)
        return PF_Err_BAD_CALLBACK_PARAM;
    std::lock_guard<std::mutex> lock(sim->mutex);
    const auto area = sim->areas.find(checkoutId);
    // Pixels can be fetched only during PF_Cmd_SMART_RENDER, and only for an id checked out in
    // this frame's pre-render.
    if (sim->currentCommand != PF_Cmd_SMART_RENDER || !pixels || area == sim->areas.end()) {
        sim->protocolError("checkout_layer_pixels: id " + std::to_string(checkoutId)
                           + " was not checked out in the pre-render");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    const auto refused = sim->refusedPixels.find(checkoutId);
    // A refused pixel checkout is neither counted nor logged.
    if (refused != sim->refusedPixels.end())
        return refused->second;
    const ImageView image = sim->imageOfLayer(area->second.index);
    const PF_LRect& rect = area->second.rect;
    // An empty granted area returns success with a null world. The id is not added to pixelsOut,
    // so checking it in afterwards is a protocol error.
    if (!image.hasPixels() || rect.left >= rect.right || rect.top >= rect.bottom) {
        *pixels = nullptr;
        return PF_Err_NONE;
    }
    // The view points into the layer's own pixels at the area's top-left, without copying, and
    // keeps the layer's row stride. For example, a rect of {10,20,110,70} starts at pixel (10,20)
    // and is 100 by 50. worldFor is given that origin.
    ImageView part = image;
    part.data = image.pixelAddress(rect.left, rect.top);
    part.width = rect.right - rect.left;
    part.height = rect.bottom - rect.top;
    part.pixelAspect = area->second.pixelAspect;
    // The world lives in pixelWorlds under its id, which beginFrame clears. Fetching the same id
    // again reuses that entry.
    PF_EffectWorld& world = sim->pixelWorlds[checkoutId];
    world = worldFor(part, rect.left, rect.top);
    *pixels = &world;
    sim->pixelsOut.insert(checkoutId);
    ++sim->counters.layerPixelsCheckedOut;
    return PF_Err_NONE;
}

PF_Err checkinLayerPixels(PF_ProgPtr ref, A_long checkoutId)
{
    Impl* sim = simulationFor(ref, "checkin_layer_pixels");
    if (!sim)
        return PF_Err_BAD_CALLBACK_PARAM;
    std::lock_guard<std::mutex> lock(sim->mutex);
    // An id that was never handed out, had an empty area, or was already checked in is logged as
    // an error.
    if (sim->pixelsOut.erase(checkoutId) == 0) {
        sim->protocolError("checkin_layer_pixels: id " + std::to_string(checkoutId)
                           + " is not checked out");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    ++sim->counters.layerPixelsCheckedIn;
    return PF_Err_NONE;
}

PF_Err checkoutOutput(PF_ProgPtr ref, PF_EffectWorld** output)
{
    Impl* sim = simulationFor(ref, "checkout_output");
    if (!sim)
        return PF_Err_BAD_CALLBACK_PARAM;
    std::lock_guard<std::mutex> lock(sim->mutex);
    if (sim->currentCommand != PF_Cmd_SMART_RENDER || !output) {
        sim->protocolError("checkout_output outside a smart render");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    if (sim->refusedOutput)
        return *sim->refusedOutput;
    *output = &sim->outputWorld;
    // A refused output checkout returns before this count. A granted one always gets the world
    // that prepareOutputWorld set up before the smart render was sent.
    ++sim->counters.outputCheckouts;
    return PF_Err_NONE;
}

PF_PreRenderCallbacks gPreRenderCallbacks{checkoutLayer};
PF_SmartRenderCallbacks gSmartRenderCallbacks{checkoutLayerPixels, checkinLayerPixels,
                                              checkoutOutput};

} // namespace

HostSimulation::Impl* activeSimulation()
{
    return gActive.load();
}

void setActiveSimulation(HostSimulation::Impl* impl)
{
    gActive.store(impl);
}

PF_InteractCallbacks interactCallbacks()
{
    return PF_InteractCallbacks{checkoutParam, checkinParam, addParam, progress};
}

PF_UtilCallbacks utilCallbacks(bool withIteration)
{
    // Value-initialised first, so any member not assigned below stays null.
    PF_UtilCallbacks utils{};
    utils.host_new_handle = newHandle;
    utils.host_lock_handle = lockHandle;
    utils.host_unlock_handle = unlockHandle;
    utils.host_dispose_handle = disposeHandle;
    // Without host threads, iterate_generic stays null.
    utils.iterate_generic = withIteration ? iterateGeneric : nullptr;
    utils.ansi.sprintf = hostSprintf;
    utils.ansi.strcpy = hostStrcpy;
    return utils;
}

SPBasicSuite* basicSuite()
{
    return &gBasicSuite;
}

PF_PreRenderCallbacks* preRenderCallbacks()
{
    return &gPreRenderCallbacks;
}

PF_SmartRenderCallbacks* smartRenderCallbacks()
{
    return &gSmartRenderCallbacks;
}

PF_ProgPtr effectRefOf(HostSimulation::Impl* impl)
{
    // The effect reference is the Impl address, which simulationFor compares with the active
    // simulation.
    return reinterpret_cast<PF_ProgPtr>(impl);
}

} // namespace quorvane::hostsim
