/*
 * Runs the three render commands and hands each to the adaptor's render for the image depth. The
 * legacy render takes its images from the parameter array or checks them out. The smart pre-render
 * checks out the controls, lets the adaptor choose the source and layer rectangles, and leaves
 * per-layer placement records in a host handle. The smart render reads those records back, checks
 * out pixels by the ids the pre-render used, and fills gaps with zero images. Scope classes hold
 * each check-out and return it, last first, when the command ends, while dispatch builds the
 * ImageInfo set the adaptor renders from.
 */
#include "host/ae/RenderEntry.h"

#include <atomic>
#include <cstring>

#include "host/ae/AeConversions.h"
#include "host/ae/HostMemory.h"

namespace quorvane {

namespace {

// The effect may need this much around the request for the source.
constexpr int kSourceCandidateMargin = 100;

// The deletion callback receives only the data, so it disposes through the host's function
// remembered here; a host has one set of utility callbacks for the whole process.
std::atomic<void (*)(PF_Handle)> preRenderDataDisposer{nullptr};

int pixelBytes(int depth)
{
    switch (depth) {
    case 8: return static_cast<int>(sizeof(PF_Pixel));
    case 16: return static_cast<int>(sizeof(PF_Pixel16));
    case 32: return static_cast<int>(sizeof(PF_PixelFloat));
    default: return 0;
    }
}

// The descriptor of a host image at the command's scale.
struct CommandScale {
    double pixelAspect;
    double downsampleX;
    double downsampleY;
};

// The host's rationals become plain factors; a downsample of 1/2 gives 0.5.
CommandScale commandScale(const PF_InData& in)
{
    return {rationalValue(in.pixel_aspect_ratio), rationalValue(in.downsample_x),
            rationalValue(in.downsample_y)};
}

// Fills only what the host image itself says, marked valid and not premultiplied; callers add
// origin and full size.
ImageInfo describe(const PF_LayerDef& image, int depth, const CommandScale& scale)
{
    ImageInfo info;
    info.data = image.data;
    info.width = image.width;
    info.height = image.height;
    info.rowBytes = image.rowbytes;
    info.depth = depth;
    info.pixelAspect = scale.pixelAspect;
    info.downsampleX = scale.downsampleX;
    info.downsampleY = scale.downsampleY;
    info.valid = true;
    info.premultiplied = false;
    return info;
}

// True when r sticks out of bounds on any side; touching an edge does not count.
bool reachesOutside(const Rect& r, const Rect& bounds)
{
    return r.left < bounds.left || r.top < bounds.top || r.right > bounds.right ||
           r.bottom > bounds.bottom;
}

} // namespace

// The controls of a smart command, checked out into the adaptor's own array at the current
// time (the input layer and the layer inputs stay empty) and checked in again, highest index
// first, when the scope ends.
class CheckedOutControls {
public:
    CheckedOutControls(AfterEffectsHost& adaptor, const std::vector<RenderEntry::LayerInput>& layers)
        : adaptor_(adaptor), hostParams_(adaptor.paramArray())
    {
        // At least one slot, so index 0, the input layer, has a place; it and every skipped layer
        // input stay null.
        const int count = std::max(adaptor.parameterCount(), 1);
        // copies_ is sized once and never grows, so the addresses handed to the host stay valid
        // until check-in.
        copies_.resize(static_cast<std::size_t>(count));
        pointers_.assign(static_cast<std::size_t>(count), nullptr);
        // From here the adaptor reads controls through this array, so bound parameters see the
        // checked-out values; the host's array is kept to be put back.
        adaptor_.setParamArray(pointers_.data());
        PF_InData* in = adaptor.inData();
        // Stops at the first refusal; earlier check-outs stay in pointers_ and the destructor
        // still checks them in, since the object is fully built even when result() reports an
        // error.
        for (int index = 1; index < count && result_ == PF_Err_NONE; ++index) {
            if (isLayerInput(layers, index))
                continue;
            PF_ParamDef& copy = copies_[static_cast<std::size_t>(index)];
            result_ = in->inter.checkout_param
                          ? in->inter.checkout_param(in->effect_ref, index, in->current_time,
                                                     in->time_step, in->time_scale, &copy)
                          : PF_Err_BAD_CALLBACK_PARAM;
            if (result_ == PF_Err_NONE)
                pointers_[static_cast<std::size_t>(index)] = &copy;
        }
    }

    ~CheckedOutControls()
    {
        PF_InData* in = adaptor_.inData();
        // Walks from the last slot down to 1, skipping slots never checked out, before the host's
        // array is restored.
        for (std::size_t index = pointers_.size(); index-- > 1;) {
            if (pointers_[index] && in->inter.checkin_param)
                in->inter.checkin_param(in->effect_ref, pointers_[index]);
        }
        adaptor_.setParamArray(hostParams_);
    }

    CheckedOutControls(const CheckedOutControls&) = delete;
    CheckedOutControls& operator=(const CheckedOutControls&) = delete;

    int result() const { return result_; }

private:
    // True when any layer input uses this host index.
    static bool isLayerInput(const std::vector<RenderEntry::LayerInput>& layers, int index)
    {
        for (const auto& layer : layers) {
            if (layer.index == index)
                return true;
        }
        return false;
    }

    AfterEffectsHost& adaptor_;
    PF_ParamDef** hostParams_;
    std::vector<PF_ParamDef> copies_;
    std::vector<PF_ParamDef*> pointers_;
    int result_ = PF_Err_NONE;
};

// Layers of the legacy render checked out through checkout_param, checked in at scope end.
class CheckedOutLayers {
public:
    // The capacity must cover every check-out of the scope, since one more would reallocate and
    // move definitions the host already knows; legacyRender passes the layer count plus one for
    // the source.
    CheckedOutLayers(PF_InData* in, std::size_t capacity) : in_(in) { copies_.reserve(capacity); }
    ~CheckedOutLayers()
    {
        // Checked in last first, the reverse of check-out order.
        for (std::size_t i = copies_.size(); i-- > 0;) {
            if (in_->inter.checkin_param)
                in_->inter.checkin_param(in_->effect_ref, &copies_[i]);
        }
    }
    CheckedOutLayers(const CheckedOutLayers&) = delete;
    CheckedOutLayers& operator=(const CheckedOutLayers&) = delete;

    // The checked-out layer, or null with the host's error in *err.
    PF_LayerDef* checkOut(int index, A_long time, A_long timeStep, A_u_long timeScale, int* err)
    {
        if (!in_->inter.checkout_param) {
            *err = PF_Err_BAD_CALLBACK_PARAM;
            return nullptr;
        }
        // The host knows a check-out by the definition's address: check out in place.
        PF_ParamDef& copy = copies_.emplace_back();
        *err = in_->inter.checkout_param(in_->effect_ref, index, time, timeStep, timeScale, &copy);
        if (*err != PF_Err_NONE) {
            // A refused check-out is dropped, so the destructor never checks it in.
            copies_.pop_back();
            return nullptr;
        }
        // The layer member of the stored definition, valid until this object checks it in.
        return &copy.u.ld;
    }

private:
    PF_InData* in_;
    std::vector<PF_ParamDef> copies_;   // reserved up front: addresses stay put
};

// Pixels of the smart render checked out by id, checked in at scope end.
class CheckedOutPixels {
public:
    CheckedOutPixels(PF_InData* in, PF_SmartRenderCallbacks* cb) : in_(in), cb_(cb) {}
    ~CheckedOutPixels()
    {
        // Checked in last first by the ids recorded at check-out.
        for (std::size_t i = ids_.size(); i-- > 0;) {
            if (cb_->checkin_layer_pixels)
                cb_->checkin_layer_pixels(in_->effect_ref, ids_[i]);
        }
    }
    CheckedOutPixels(const CheckedOutPixels&) = delete;
    CheckedOutPixels& operator=(const CheckedOutPixels&) = delete;

    int checkOut(A_long id, PF_EffectWorld** world)
    {
        *world = nullptr;
        if (!cb_->checkout_layer_pixels)
            return PF_Err_BAD_CALLBACK_PARAM;
        const int err = cb_->checkout_layer_pixels(in_->effect_ref, id, world);
        // No pixels, nothing to check in.
        if (err == PF_Err_NONE && *world)
            ids_.push_back(id);
        return err;
    }

private:
    PF_InData* in_;
    PF_SmartRenderCallbacks* cb_;
    std::vector<A_long> ids_;
};

// All-zero images standing in for layers the host has no pixels for; their memory comes from
// the host and goes back at scope end.
class StandInImages {
public:
    // The capacity bounds how many images make may return; beyond it worlds_ would reallocate and
    // move earlier images.
    StandInImages(AfterEffectsHost& adaptor, std::size_t capacity) : adaptor_(adaptor)
    {
        worlds_.reserve(capacity);
    }
    ~StandInImages()
    {
        for (void* block : blocks_)
            adaptor_.deallocate(block);
    }
    StandInImages(const StandInImages&) = delete;
    StandInImages& operator=(const StandInImages&) = delete;

    // A zero image of width x height at the depth, or null when memory runs out.
    PF_EffectWorld* make(int width, int height, int depth)
    {
        width = std::max(width, 0);
        height = std::max(height, 0);
        // Computed in 64 bits so the check below sees the true size: 12000 by 12000 at 32 bits is
        // 192000 bytes a row and 2304000000 in all, above the int maximum, so make returns null.
        const std::int64_t rowBytes = std::int64_t{width} * pixelBytes(depth);
        const std::int64_t bytes = rowBytes * height;
        if (bytes > std::numeric_limits<int>::max())
            return nullptr;
        void* block = adaptor_.allocate(static_cast<int>(bytes));
        if (!block)
            return nullptr;
        // Recorded before the block is used, so the destructor returns it whatever happens next.
        blocks_.push_back(block);
        std::memset(block, 0, static_cast<std::size_t>(bytes));
        PF_EffectWorld world{};
        world.data = block;
        world.width = width;
        world.height = height;
        world.rowbytes = static_cast<A_long>(rowBytes);
        // Only 16-bit images carry the deep flag; 8 and 32 bits leave the flags clear.
        world.world_flags = depth == 16 ? PF_WorldFlag_DEEP : 0;
        world.pix_aspect_ratio = {1, 1};
        worlds_.push_back(world);
        return &worlds_.back();
    }

private:
    AfterEffectsHost& adaptor_;
    std::vector<void*> blocks_;
    std::vector<PF_EffectWorld> worlds_;   // reserved up front: addresses stay put
};

// Given to the host as the pre-render data's deleter; it does nothing when the data is null or no
// disposer has been stored.
void disposePreRenderData(void* preRenderData)
{
    void (*dispose)(PF_Handle) = preRenderDataDisposer.load();
    if (preRenderData && dispose)
        dispose(static_cast<PF_Handle>(preRenderData));
}

RenderEntry::RenderEntry(AfterEffectsHost& adaptor) : adaptor_(adaptor), in_(adaptor.inData()) {}

// Asks the adaptor for input 0, 1, 2 and onward until it answers with a negative index, keeping
// each host index with its key.
std::vector<RenderEntry::LayerInput> RenderEntry::layerInputs()
{
    std::vector<LayerInput> layers;
    for (int i = 0;; ++i) {
        std::string key;
        const int index = adaptor_.layerInput(i, &key);
        if (index < 0)
            break;
        layers.push_back({index, key});
    }
    return layers;
}

int RenderEntry::dispatch(const SourceRecord& record, const PF_LayerDef& source, int depth,
                          const PF_LayerDef& output, const std::vector<LayerRecord>& layers)
{
    const CommandScale scale = commandScale(*in_);
    ImageInfo sourceInfo = describe(source, depth, scale);
    // Origin and full size come from the caller's record, since the checked-out image may cover
    // only part of the layer.
    sourceInfo.originX = record.originX;
    sourceInfo.originY = record.originY;
    sourceInfo.fullWidth = record.fullWidth;
    sourceInfo.fullHeight = record.fullHeight;

    ImageInfo outputInfo = describe(output, depth, scale);
    // The output's full size is its own size, with its origin taken from the world.
    outputInfo.originX = output.origin_x;
    outputInfo.originY = output.origin_y;
    outputInfo.fullWidth = output.width;
    outputInfo.fullHeight = output.height;

    InputImages inputs;
    std::size_t i = 0;
    // Records pair with layer inputs by position; when there are fewer records, the remaining
    // inputs get no entry.
    for (const LayerInput& layer : layerInputs()) {
        if (i >= layers.size())
            break;
        const LayerRecord& r = layers[i++];
        // A record without an image still reaches the adaptor as an empty ImageInfo with its
        // depth, scale, placement and valid flag filled in.
        ImageInfo info = r.image ? describe(*r.image, depth, scale) : ImageInfo{};
        info.depth = depth;
        info.downsampleX = scale.downsampleX;
        info.downsampleY = scale.downsampleY;
        info.originX = r.originX;
        info.originY = r.originY;
        info.fullWidth = r.fullWidth;
        info.fullHeight = r.fullHeight;
        info.pixelAspect = r.pixelAspect;
        info.valid = r.valid;
        inputs.set(layer.key, info);
    }

    // Any depth other than 8, 16 or 32 renders nothing and reports success.
    switch (depth) {
    case 8: return adaptor_.render8(&sourceInfo, &outputInfo, &inputs);
    case 16: return adaptor_.render16(&sourceInfo, &outputInfo, &inputs);
    case 32: return adaptor_.renderFloat(&sourceInfo, &outputInfo, &inputs);
    default: return PF_Err_NONE;
    }
}

int RenderEntry::legacyRender()
{
    PF_ParamDef** params = adaptor_.paramArray();
    PF_LayerDef* output = adaptor_.outputWorld();
    if (!in_ || !params || !params[0] || !output)
        return PF_Err_BAD_CALLBACK_PARAM;
    const std::vector<LayerInput> layers = layerInputs();
    CheckedOutLayers checkedOut(in_, layers.size() + 1);

    // Index 0 of the array is the input layer, whose image is the source unless the time moves.
    const PF_LayerDef* source = &params[0]->u.ld;
    CheckoutTime time;
    adaptor_.checkoutTime(in_, params, &time);
    int err = PF_Err_NONE;
    // Only when the adaptor moves the source in time is index 0 checked out again at that time;
    // the record takes its full size from whichever source is used.
    if (time.time != in_->current_time) {
        source = checkedOut.checkOut(0, time.time, time.timeStep, time.timeScale, &err);
        if (!source)
            return err;
    }
    SourceRecord record{in_->output_origin_x, in_->output_origin_y, source->width, source->height};

    std::vector<LayerRecord> records;
    // Layers are checked out at the current time; the first refusal stops the loop, and its error
    // is returned once the loop ends.
    for (const LayerInput& layer : layers) {
        PF_LayerDef* image = checkedOut.checkOut(layer.index, in_->current_time, in_->time_step,
                                                 in_->time_scale, &err);
        if (!image)
            break;
        LayerRecord r;
        // A layer without pixel data still gets a record, marked invalid.
        r.valid = image->data != nullptr;
        r.image = image;
        // The extra layer is centred on the output.
        r.originX = saturateToInt((std::int64_t{output->width} - image->width) / 2);
        r.originY = saturateToInt((std::int64_t{output->height} - image->height) / 2);
        r.fullWidth = image->width;
        r.fullHeight = image->height;
        // A zero denominator means the layer gives no aspect, so the command's is used.
        r.pixelAspect = image->pix_aspect_ratio.den != 0 ? rationalValue(image->pix_aspect_ratio)
                                                         : rationalValue(in_->pixel_aspect_ratio);
        records.push_back(r);
    }
    if (err != PF_Err_NONE)
        return err;
    // The legacy path renders only 8 or 16 bits, choosing 16 when either image is deep.
    const bool deep = (source->world_flags & PF_WorldFlag_DEEP) ||
                      (output->world_flags & PF_WorldFlag_DEEP);
    return dispatch(record, *source, deep ? 16 : 8, *output, records);
}

int RenderEntry::smartPreRender()
{
    auto* extra = static_cast<PF_PreRenderExtra*>(adaptor_.extraData());
    if (!in_ || !extra || !extra->input || !extra->output || !extra->cb ||
        !extra->cb->checkout_layer)
        return PF_Err_BAD_CALLBACK_PARAM;
    const std::vector<LayerInput> layers = layerInputs();
    // Controls are checked out for the whole pre-render so the adaptor's rectangle callbacks read
    // their current values.
    CheckedOutControls controls(adaptor_, layers);
    if (controls.result() != PF_Err_NONE)
        return controls.result();

    CheckoutTime time;
    adaptor_.checkoutTime(in_, adaptor_.paramArray(), &time);
    // A copy of the host's request set to the whole frame, all four channels and RGB kept under
    // zero alpha; only its rectangle changes per check-out.
    PF_RenderRequest request = extra->input->output_request;
    request.field = PF_Field_FRAME;
    request.channel_mask = PF_ChannelMask_ARGB;
    request.preserve_rgb_of_zero_alpha = 1;
    const Rect requested = toRect(extra->input->output_request.rect);

    const CommandScale scale = commandScale(*in_);
    // The host scale carries the command's aspect and downsample with both size values zero; the
    // source scale starts at square pixels with the layer size at the downsample, so 1920 at 0.5
    // gives 960.
    ImageScale hostScale{scale.pixelAspect, scale.downsampleX, scale.downsampleY, 0, 0};
    ImageScale sourceScale{1.0, scale.downsampleX, scale.downsampleY,
                           truncateToInt(in_->width * scale.downsampleX),
                           truncateToInt(in_->height * scale.downsampleY)};

    // Every source check-out uses index 0 at the time checkoutTime chose, with the rectangle
    // converted to the host's form and the result cleared first.
    auto checkoutSource = [&](A_long id, const Rect& rect, PF_CheckoutResult* result) {
        request.rect = toHostRect(rect);
        *result = PF_CheckoutResult{};
        return extra->cb->checkout_layer(in_->effect_ref, 0, id, &request, time.time,
                                         time.timeStep, time.timeScale, result);
    };

    Rect needed = requested;
    // The adaptor first picks the source area it needs for the request, allowed to reach up to 100
    // pixels beyond it.
    adaptor_.inputRect(adaptor_.sourceName(), &needed, grownRect(requested, kSourceCandidateMargin),
                       &sourceScale, &hostScale, sourceScale);
    Rect in = requested;
    Rect requestRect = requested;
    PF_CheckoutResult checked;
    // When the adaptor needs exactly the request, no probe is made and a single check-out asks for
    // the request.
    if (!(needed == requested)) {
        // Learn the source's extent, then let the effect choose within it.
        if (int err = checkoutSource(kSourceProbeCheckoutId, requested, &checked))
            return err;
        const Rect probed = toRect(checked.max_result_rect);
        // The request is clipped to the source's extent, and the adaptor chooses again within that
        // extent, now with the layer's real pixel aspect.
        in.clampInto(probed);
        needed = in;
        sourceScale.pixelAspect = layerPixelAspect(checked.par);
        adaptor_.inputRect(adaptor_.sourceName(), &needed, probed, &sourceScale, &hostScale,
                           sourceScale);
        requestRect = needed;
    }
    // The real check-out uses kSourceCheckoutId, the id by which the smart render checks out the
    // source pixels.
    if (int err = checkoutSource(kSourceCheckoutId, requestRect, &checked))
        return err;
    Rect maximum = toRect(checked.max_result_rect);
    sourceScale.pixelAspect = layerPixelAspect(checked.par);
    // in stays the request clipped to what the source can give; a wider check-out area does not
    // enlarge it.
    in.clampInto(maximum);

    if (!layers.empty()) {
        // Only with layer inputs is a records handle made and a deleter set.
        if (int err = negotiateLayers(layers, *extra, request, in, &sourceScale, &hostScale))
            return err;
    }

    Rect result = in;
    // An empty area skips both mappings, leaving result empty and maximum as the source's extent;
    // otherwise in is mapped to the output area at the source scale, and maximum itself at the
    // host scale.
    if (!result.empty()) {
        adaptor_.inputRect(adaptor_.outputName(), &result, maximum, &sourceScale, &hostScale,
                           sourceScale);
        adaptor_.inputRect(adaptor_.outputName(), &maximum, maximum, &sourceScale, &hostScale,
                           hostScale);
    }
    PF_PreRenderOutput* out = extra->output;
    out->max_result_rect = toHostRect(maximum);
    // Tested before the clamp below, so an area past the request sets the flag even where it lies
    // outside maximum.
    if (reachesOutside(result, requested))
        out->flags |= PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS;
    out->solid = 0;
    result.clampInto(maximum);
    out->result_rect = toHostRect(result);
    return PF_Err_NONE;
}

int RenderEntry::negotiateLayers(const std::vector<LayerInput>& layers, PF_PreRenderExtra& extra,
                                 PF_RenderRequest request, const Rect& in,
                                 ImageScale* sourceScale, ImageScale* hostScale)
{
    const PF_UtilCallbacks* utils = in_->utils;
    if (!utils || !utils->host_new_handle || !utils->host_dispose_handle ||
        !utils->host_lock_handle)
        return PF_Err_BAD_CALLBACK_PARAM;
    // The 64-bit product is checked against A_u_long, so a huge layer count fails as out of memory
    // instead of wrapping.
    const std::uint64_t bytes = std::uint64_t{sizeof(LayerRecord)} * layers.size();
    if (bytes > std::numeric_limits<A_u_long>::max())
        return PF_Err_OUT_OF_MEMORY;
    PF_Handle handle = utils->host_new_handle(static_cast<A_u_long>(bytes));
    if (!handle)
        return PF_Err_OUT_OF_MEMORY;

    int err = PF_Err_NONE;
    {
        // The lock ends with this scope, before the handle is disposed or handed over.
        LockedHandle locked(utils, handle);
        auto* records = static_cast<unsigned char*>(locked.data());
        // A failed lock sets the error, which skips the loop and disposes of the handle below.
        if (!records)
            err = PF_Err_OUT_OF_MEMORY;
        const CommandScale scale = commandScale(*in_);
        const int sourceWidth = truncateToInt(in_->width * scale.downsampleX);
        const int sourceHeight = truncateToInt(in_->height * scale.downsampleY);
        for (std::size_t i = 0; i < layers.size() && err == PF_Err_NONE; ++i) {
            const LayerInput& layer = layers[i];
            // A probe with an empty rectangle, under its own id, learns the layer's extent and
            // pixel aspect.
            PF_CheckoutResult probe{};
            request.rect = PF_LRect{0, 0, 0, 0};
            err = extra.cb->checkout_layer(in_->effect_ref, layer.index,
                                           layer.index + kLayerProbeCheckoutIdBase, &request,
                                           in_->current_time, in_->time_step, in_->time_scale,
                                           &probe);
            if (err != PF_Err_NONE)
                break;
            const Rect extent = toRect(probe.max_result_rect);
            const int w2 = rectWidth(extent);
            const int h2 = rectHeight(extent);
            const double p2 = layerPixelAspect(probe.par);
            // The layer is centred on the effect's layer.
            const int ox = truncateToInt((static_cast<double>(sourceWidth) - w2) * 0.5);
            const int oy = truncateToInt((static_cast<double>(sourceHeight) - h2) * 0.5);
            Rect placed = extent;
            placed.offset(ox, oy);

            Rect needed = in;
            // The adaptor picks the layer area it needs, in effect coordinates and bounded by the
            // placed extent, and the area is then clipped to it.
            adaptor_.inputRect(layer.key, &needed, placed, sourceScale, hostScale,
                               ImageScale{p2, scale.downsampleX, scale.downsampleY, w2, h2});
            needed.clampInto(placed);

            LayerRecord record;
            // An empty extent marks the layer invalid, though its record is still stored.
            record.valid = !extent.empty();
            record.originX = needed.left;
            record.originY = needed.top;
            record.fullWidth = w2;
            record.fullHeight = h2;
            record.pixelAspect = p2;
            // Records are stored as raw bytes at a fixed stride, which prepareLayers reads back
            // the same way and then gives each record its image.
            std::memcpy(records + i * sizeof(LayerRecord), &record, sizeof(LayerRecord));

            Rect wanted = needed;
            // Moved back to layer coordinates for the real check-out, whose id is the layer's host
            // index, the id prepareLayers checks the pixels out by.
            wanted.offset(-ox, -oy);
            request.rect = toHostRect(wanted);
            PF_CheckoutResult checked{};
            err = extra.cb->checkout_layer(in_->effect_ref, layer.index, layer.index, &request,
                                           in_->current_time, in_->time_step, in_->time_scale,
                                           &checked);
        }
    }
    // On any error the handle is freed here and the host receives no pre-render data.
    if (err != PF_Err_NONE) {
        utils->host_dispose_handle(handle);
        return err;
    }
    // From here the host holds the handle and deletes it through disposePreRenderData.
    preRenderDataDisposer.store(utils->host_dispose_handle);
    extra.output->pre_render_data = handle;
    extra.output->delete_pre_render_data_func = disposePreRenderData;
    return PF_Err_NONE;
}

int RenderEntry::prepareLayers(const std::vector<LayerInput>& layers, PF_SmartRenderExtra& extra,
                               std::vector<LayerRecord>* records, StandInImages* standIns,
                               CheckedOutPixels* pixels)
{
    // Default records first, so every layer has one before the stored ones are copied in.
    records->assign(layers.size(), LayerRecord{});
    if (!layers.empty()) {
        // Without the pre-render's records the layers cannot be placed: the frame fails
        // rather than render without them.
        LockedHandle locked(in_->utils, static_cast<PF_Handle>(extra.input->pre_render_data));
        const auto* stored = static_cast<const unsigned char*>(locked.data());
        if (!stored)
            return PF_Err_OUT_OF_MEMORY;
        // Read back at the same stride negotiateLayers wrote.
        for (std::size_t i = 0; i < layers.size(); ++i)
            std::memcpy(&(*records)[i], stored + i * sizeof(LayerRecord), sizeof(LayerRecord));
    }
    for (std::size_t i = 0; i < layers.size(); ++i) {
        LayerRecord& record = (*records)[i];
        PF_EffectWorld* world = nullptr;
        // Pixels are checked out by the layer's host index, the id of its real pre-render
        // check-out.
        if (int err = pixels->checkOut(layers[i].index, &world))
            return err;
        // When the host gives no pixels, a zero image of the layer's full size stands in, placed
        // at origin 0,0.
        if (!world) {
            world = standIns->make(record.fullWidth, record.fullHeight, extra.input->bitdepth);
            if (!world)
                return PF_Err_OUT_OF_MEMORY;
            record.originX = 0;
            record.originY = 0;
        }
        record.image = world;
    }
    return PF_Err_NONE;
}

int RenderEntry::smartRender()
{
    auto* extra = static_cast<PF_SmartRenderExtra*>(adaptor_.extraData());
    if (!in_ || !extra || !extra->input || !extra->cb)
        return PF_Err_BAD_CALLBACK_PARAM;
    CheckedOutPixels pixels(in_, extra->cb);
    PF_EffectWorld* source = nullptr;
    // The id matches the pre-render's real source check-out; no pixels means nothing to render,
    // and the frame reports success.
    if (int err = pixels.checkOut(kSourceCheckoutId, &source))
        return err;
    if (!source)
        return PF_Err_NONE;
    // The full size is the command's layer size scaled by the downsample, not the size of the
    // checked-out world.
    const SourceRecord record{source->origin_x, source->origin_y,
                              scaledSize(in_->width, in_->downsample_x),
                              scaledSize(in_->height, in_->downsample_y)};

    PF_EffectWorld* output = nullptr;
    if (!extra->cb->checkout_output)
        return PF_Err_BAD_CALLBACK_PARAM;
    if (int err = extra->cb->checkout_output(in_->effect_ref, &output))
        return err;
    // No output world ends the frame with success.
    if (!output)
        return PF_Err_NONE;

    const std::vector<LayerInput> layers = layerInputs();
    // Checked out after the pixels, so the controls are checked in before them when the scope
    // ends.
    CheckedOutControls controls(adaptor_, layers);
    if (controls.result() != PF_Err_NONE)
        return controls.result();

    std::vector<LayerRecord> records;
    // The capacity is the layer count, since prepareLayers calls make at most once per layer.
    StandInImages standIns(adaptor_, layers.size());
    if (int err = prepareLayers(layers, *extra, &records, &standIns, &pixels))
        return err;
    return dispatch(record, *source, extra->input->bitdepth, *output, records);
}

} // namespace quorvane
